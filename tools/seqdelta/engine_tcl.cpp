// engine_tcl.cpp --
//
//	The engine as the SeqDelta package offers it today: an embedded Tcl
//	interpreter loads the package and runs SeqDelta::diffFiles, whose
//	options carry every rule of the engine (ignore bits, -noempty, the
//	rewrite lists, the align pairs). The package reads files through
//	Tcl's filesystem layer, so the two sequences reach it as two files of
//	a small filesystem that lives in this process: each "file" serves its
//	lines from the tool's memory, one line and a newline after another,
//	through a channel that splits at newlines only. A carriage return is
//	then part of its line, and no line is copied.
//
//	The chunk list that comes back is checked against the sequences and
//	turned into the match vector.
//
//	When its scoring pass stops early the package writes a line to the C
//	library's standard output. The tool writes its own output past stdio,
//	so the engine keeps stdio's standard output fully buffered and drops
//	whatever the package left in it after each call: the output stays a
//	patch.

#include "engine.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <string>
#include <sys/stat.h>

// What differs between Tcl 8.6 and Tcl 9, as the package's Tcl layer has it.
#include "tclcompat.h"

#include "package_location.h"
#include "trouble.h"

namespace seqdelta {
namespace {

// The two files of the memory filesystem are called PREFIX1 and PREFIX2:
// absolute paths whose first component no real file system root holds.
constexpr char kMemoryPrefix[] = "/.seqdelta-memory-file-";

// What the memory filesystem serves while a comparison runs.
struct MemoryFiles {
    const LineSpan *lines[2] = {nullptr, nullptr};
    // Whether no line of the file holds a carriage return: then Tcl's
    // automatic end-of-line translation, under which the package reads
    // the raw bytes itself, cuts the lines as newlines alone do.
    bool withoutCr[2] = {false, false};
    bool systemUtf8 = false;      // the system encoding is UTF-8
    unsigned long channels = 0;   // for unique channel names
};

// One open memory file: where the next byte comes from.
struct MemoryReader {
    const LineSpan *lines;
    std::size_t line = 0;      // the line being served
    std::size_t offset = 0;    // its next byte; at its end, the newline
    // Where each line starts, and the size at the end; made when the
    // package first moves in the file.
    std::vector<Tcl_WideInt> starts;
};

// The index (0 or 1) of the memory file that path names, or -1.
int
MemoryFileIndex(
    Tcl_Obj *path)
{
    const char *name = Tcl_GetString(path);
    const std::size_t prefix = sizeof(kMemoryPrefix) - 1;
    if (std::strncmp(name, kMemoryPrefix, prefix) != 0) {
	return -1;
    }
    if ((name[prefix] == '1' || name[prefix] == '2')
	    && name[prefix + 1] == '\0') {
	return name[prefix] - '1';
    }
    return -1;
}

Tcl_WideInt
MemoryFileSize(
    const LineSpan &lines)
{
    Tcl_WideInt size = 0;
    for (std::size_t i = 0; i < lines.size(); i++) {
	size += static_cast<Tcl_WideInt>(lines[i].size()) + 1;
    }
    return size;
}

int
CloseReader(
    ClientData data,
    Tcl_Interp *,
    int flags)
{
    if ((flags & (TCL_CLOSE_READ | TCL_CLOSE_WRITE)) != 0) {
	return EINVAL;			// no half-close
    }
    delete static_cast<MemoryReader *>(data);
    return 0;
}

int
ReadReader(
    ClientData data,
    char *buffer,
    int toRead,
    int *errorCodePtr)
{
    MemoryReader *reader = static_cast<MemoryReader *>(data);
    const LineSpan &lines = *reader->lines;
    int done = 0;

    while (done < toRead && reader->line < lines.size()) {
	const std::string_view text = lines[reader->line];
	if (reader->offset < text.size()) {
	    const std::size_t count = std::min(text.size() - reader->offset,
		    static_cast<std::size_t>(toRead - done));
	    std::memcpy(buffer + done, text.data() + reader->offset, count);
	    done += static_cast<int>(count);
	    reader->offset += count;
	} else {
	    buffer[done++] = '\n';
	    reader->line++;
	    reader->offset = 0;
	}
    }
    *errorCodePtr = 0;
    return done;
}

// Moves a reader: the package goes back in a file it reads as raw blocks
// when it has to read on with Tcl_GetsObj instead.
Tcl_WideInt
SeekReader(
    ClientData data,
    Tcl_WideInt offset,
    int mode,
    int *errorCodePtr)
{
    MemoryReader *reader = static_cast<MemoryReader *>(data);
    std::vector<Tcl_WideInt> &starts = reader->starts;
    if (starts.empty()) {
	const LineSpan &lines = *reader->lines;
	starts.reserve(lines.size() + 1);
	Tcl_WideInt at = 0;
	for (std::size_t i = 0; i < lines.size(); i++) {
	    starts.push_back(at);
	    at += static_cast<Tcl_WideInt>(lines[i].size()) + 1;
	}
	starts.push_back(at);
    }
    const Tcl_WideInt current = starts[reader->line]
	    + static_cast<Tcl_WideInt>(reader->offset);
    Tcl_WideInt target = offset;
    if (mode == SEEK_CUR) {
	target += current;
    } else if (mode == SEEK_END) {
	target += starts.back();
    }
    if (target < 0) {
	*errorCodePtr = EINVAL;
	return -1;
    }
    target = std::min(target, starts.back());
    const std::size_t line = static_cast<std::size_t>(
	    std::upper_bound(starts.begin(), starts.end(), target) - starts.begin()) - 1;
    reader->line = line;
    reader->offset = static_cast<std::size_t>(target - starts[line]);
    *errorCodePtr = 0;
    return target;
}

int
WriteReader(
    ClientData,
    const char *,
    int,
    int *errorCodePtr)
{
    *errorCodePtr = EINVAL;
    return -1;
}

void
WatchReader(
    ClientData,
    int)
{
}

int
GetReaderHandle(
    ClientData,
    int,
    ClientData *)
{
    return TCL_ERROR;
}

int
SetReaderBlockMode(
    ClientData,
    int)
{
    return 0;
}

// The channel type of the memory files, made once: Tcl 8.6 and Tcl 9 lay
// out the seek procedures differently (see tclcompat.h).
const Tcl_ChannelType *
ReaderType()
{
    static const Tcl_ChannelType type = [] {
	Tcl_ChannelType t = {};
	t.typeName = "seqdelta-memory";
	t.version = TCL_CHANNEL_VERSION_5;
	t.closeProc = TCL_CLOSE2PROC;
	t.close2Proc = CloseReader;
	t.inputProc = ReadReader;
	t.outputProc = WriteReader;
	t.watchProc = WatchReader;
	t.getHandleProc = GetReaderHandle;
	t.blockModeProc = SetReaderBlockMode;
	SetChannelSeekProc<SeekReader>(&t);
	return t;
    }();
    return &type;
}

int PathInMemory(Tcl_Obj *path, ClientData *clientDataPtr);
int StatMemory(Tcl_Obj *path, Tcl_StatBuf *buf);
int AccessMemory(Tcl_Obj *path, int mode);
Tcl_Channel OpenMemory(Tcl_Interp *interp, Tcl_Obj *path, int mode,
	int permissions);

const Tcl_Filesystem memoryFilesystem = {
    "seqdelta-memory",
    sizeof(Tcl_Filesystem),
    TCL_FILESYSTEM_VERSION_1,
    PathInMemory,
    nullptr,			// dupInternalRepProc
    nullptr,			// freeInternalRepProc
    nullptr,			// internalToNormalizedProc
    nullptr,			// createInternalRepProc
    nullptr,			// normalizePathProc
    nullptr,			// filesystemPathTypeProc
    nullptr,			// filesystemSeparatorProc
    StatMemory,
    AccessMemory,
    OpenMemory,
    nullptr,			// matchInDirectoryProc
    nullptr,			// utimeProc
    nullptr,			// linkProc
    nullptr,			// listVolumesProc
    nullptr,			// fileAttrStringsProc
    nullptr,			// fileAttrsGetProc
    nullptr,			// fileAttrsSetProc
    nullptr,			// createDirectoryProc
    nullptr,			// removeDirectoryProc
    nullptr,			// deleteFileProc
    nullptr,			// copyFileProc
    nullptr,			// renameFileProc
    nullptr,			// copyDirectoryProc
    nullptr,			// lstatProc
    nullptr,			// loadFileProc
    nullptr,			// getCwdProc
    nullptr,			// chdirProc
};

// The lines that the memory file named by path serves now, or null.
const LineSpan *
MemoryFileLines(
    Tcl_Obj *path)
{
    const int index = MemoryFileIndex(path);
    if (index < 0) {
	return nullptr;
    }
    const MemoryFiles *files =
	    static_cast<const MemoryFiles *>(Tcl_FSData(&memoryFilesystem));
    return files ? files->lines[index] : nullptr;
}

int
PathInMemory(
    Tcl_Obj *path,
    ClientData *clientDataPtr)
{
    if (MemoryFileIndex(path) < 0) {
	return -1;
    }
    *clientDataPtr = nullptr;
    return TCL_OK;
}

int
StatMemory(
    Tcl_Obj *path,
    Tcl_StatBuf *buf)
{
    const LineSpan *lines = MemoryFileLines(path);
    if (!lines) {
	Tcl_SetErrno(ENOENT);
	return -1;
    }
    std::memset(buf, 0, sizeof(*buf));
    buf->st_mode = S_IFREG | 0444;
    buf->st_nlink = 1;
    buf->st_size = MemoryFileSize(*lines);
    return 0;
}

int
AccessMemory(
    Tcl_Obj *path,
    int mode)
{
    if (!MemoryFileLines(path) || (mode & W_OK)) {
	Tcl_SetErrno(EACCES);
	return -1;
    }
    return 0;
}

Tcl_Channel
OpenMemory(
    Tcl_Interp *interp,
    Tcl_Obj *path,
    int mode,
    int)
{
    const LineSpan *lines = MemoryFileLines(path);
    if (!lines || (mode & (O_WRONLY | O_RDWR))) {
	if (interp) {
	    Tcl_AppendResult(interp, "couldn't open \"", Tcl_GetString(path),
		    "\": permission denied", (char *) nullptr);
	}
	Tcl_SetErrno(EACCES);
	return nullptr;
    }
    MemoryFiles *files = static_cast<MemoryFiles *>(Tcl_FSData(&memoryFilesystem));
    char name[64];
    std::snprintf(name, sizeof(name), "seqdeltamemory%lu", ++files->channels);
    Tcl_Channel chan = Tcl_CreateChannel(ReaderType(), name,
	    new MemoryReader{lines, 0, 0, {}}, TCL_READABLE);
    // Lines end at newlines only; the bytes are decoded in the system
    // encoding, as the package decodes the files it opens itself. Where
    // no carriage return can make a difference, the channel is set as a
    // file's would be, for which the package reads raw blocks.
    const int index = MemoryFileIndex(path);
    if (files->withoutCr[index] && files->systemUtf8) {
	Tcl_SetChannelOption(nullptr, chan, "-translation", "auto");
	Tcl_SetChannelOption(nullptr, chan, "-encoding", "utf-8");
    } else {
	Tcl_SetChannelOption(nullptr, chan, "-translation", "lf");
    }
    Tcl_SetChannelOption(nullptr, chan, "-buffersize", "65536");
    return chan;
}

// A counted reference to a Tcl object.
class ObjRef {
public:
    explicit ObjRef(Tcl_Obj *obj) : obj_(obj) { Tcl_IncrRefCount(obj_); }
    ObjRef(const ObjRef &) = delete;
    ObjRef &operator=(const ObjRef &) = delete;
    ~ObjRef() { Tcl_DecrRefCount(obj_); }
    Tcl_Obj *get() const { return obj_; }
private:
    Tcl_Obj *obj_;
};

// A Tcl string from bytes in the system encoding, as the command line
// gives them.
Tcl_Obj *
NewExternalString(
    const std::string &bytes)
{
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(nullptr, bytes.data(),
	    static_cast<int>(bytes.size()), &ds);
    Tcl_Obj *obj = Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    return obj;
}

Tcl_Obj *
NewRewriteList(
    const std::vector<Rewrite> &rewrites)
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const Rewrite &rewrite : rewrites) {
	Tcl_ListObjAppendElement(nullptr, list, NewExternalString(rewrite.pattern));
	Tcl_ListObjAppendElement(nullptr, list,
		NewExternalString(rewrite.substitution));
    }
    return list;
}

class TclEngine final : public Engine {
public:
    explicit TclEngine(const char *argv0);
    ~TclEngine() override;
    std::string Version() override { return version_; }
    std::string CheckPattern(const std::string &pattern) override;
    MatchVector Match(LineSpan first, LineSpan second,
	    const EngineOptions &options) override;

private:
    void LoadPackage();
    std::string Result() const { return Tcl_GetStringResult(interp_); }
    void ReadChunks(Tcl_Obj *chunks, std::size_t m, std::size_t n,
	    MatchVector &j);

    Tcl_Interp *interp_ = nullptr;
    MemoryFiles files_;
    std::string version_;
};

TclEngine::TclEngine(
    const char *argv0)
{
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    Tcl_FindExecutable(argv0);
    interp_ = Tcl_CreateInterp();
    // Tcl ignores SIGPIPE for the sake of its channels; the tool, like
    // diff, ends quietly when its reader goes away.
    std::signal(SIGPIPE, SIG_DFL);
    if (Tcl_FSRegister(&files_, &memoryFilesystem) != TCL_OK) {
	throw Trouble("cannot register the engine's memory files");
    }
    files_.systemUtf8 = std::strcmp(Tcl_GetEncodingName(nullptr), "utf-8") == 0;
    LoadPackage();
}

TclEngine::~TclEngine()
{
    Tcl_FSUnregister(&memoryFilesystem);
    Tcl_DeleteInterp(interp_);
    Tcl_Finalize();
}

// Loads the package, preferring the directory the tool was built for (or
// the one that SEQDELTA_TCL_PACKAGE_DIR names). Its pkgIndex.tcl is read
// straight away, which spares the interpreter the initialisation of its
// script library; only when that does not provide the version is the
// library initialised and the package searched for along auto_path, with
// the preferred directory first.
void
TclEngine::LoadPackage()
{
    const char *dir = std::getenv("SEQDELTA_TCL_PACKAGE_DIR");
    if (!dir || !*dir) {
	dir = PackageDirectory();
    }
    Tcl_Obj *words[] = {
	Tcl_NewStringObj("apply", -1),
	Tcl_NewStringObj(
	    "{dir version} {\n"
	    "    set index [file join $dir pkgIndex.tcl]\n"
	    "    if {[file readable $index]} {\n"
	    "        catch {uplevel #0 [list apply {{dir} {source [file join $dir pkgIndex.tcl]}} $dir]}\n"
	    "    }\n"
	    "    if {[catch {package require -exact SeqDelta $version} v]} {\n"
	    "        return -code error $v\n"
	    "    }\n"
	    "    return $v\n"
	    "}", -1),
	Tcl_NewStringObj(dir, -1),
	Tcl_NewStringObj(PackageVersion(), -1),
    };
    ObjRef command(Tcl_NewListObj(4, words));
    if (Tcl_EvalObjEx(interp_, command.get(), TCL_EVAL_GLOBAL) == TCL_OK) {
	version_ = Result();
	return;
    }
    if (Tcl_Init(interp_) == TCL_OK) {
	Tcl_Obj *search[] = {
	    Tcl_NewStringObj("apply", -1),
	    Tcl_NewStringObj(
		"{dir version} {\n"
		"    set ::auto_path [linsert $::auto_path 0 $dir]\n"
		"    package require -exact SeqDelta $version\n"
		"}", -1),
	    Tcl_NewStringObj(dir, -1),
	    Tcl_NewStringObj(PackageVersion(), -1),
	};
	ObjRef retry(Tcl_NewListObj(4, search));
	if (Tcl_EvalObjEx(interp_, retry.get(), TCL_EVAL_GLOBAL) == TCL_OK) {
	    version_ = Result();
	    return;
	}
    }
    throw Trouble("cannot load the SeqDelta package: " + Result());
}

std::string
TclEngine::CheckPattern(
    const std::string &pattern)
{
    ObjRef obj(NewExternalString(pattern));
    if (Tcl_GetRegExpFromObj(interp_, obj.get(), TCL_REG_ADVANCED) == nullptr) {
	std::string message = Result();
	Tcl_ResetResult(interp_);
	return message;
    }
    return "";
}

MatchVector
TclEngine::Match(
    LineSpan first,
    LineSpan second,
    const EngineOptions &options)
{
    MatchVector j(first.size() + 1, 0);
    if (first.empty() || second.empty()) {
	return j;
    }
    if (first.size() >= UINT32_MAX || second.size() >= UINT32_MAX) {
	throw Trouble("too many lines to compare");
    }

    ObjRef command(Tcl_NewListObj(0, nullptr));
    auto add = [&](Tcl_Obj *word) {
	Tcl_ListObjAppendElement(nullptr, command.get(), word);
    };
    add(Tcl_NewStringObj("::SeqDelta::diffFiles", -1));
    static const struct { unsigned bit; const char *option; } bits[] = {
	{kIgnoreAllSpace, "-w"}, {kIgnoreSpaceRuns, "-b"},
	{kIgnoreCase, "-i"}, {kIgnoreDigits, "-nodigit"},
    };
    for (const auto &bit : bits) {
	if (options.ignore & bit.bit) {
	    add(Tcl_NewStringObj(bit.option, -1));
	}
    }
    if (options.noEmpty) {
	add(Tcl_NewStringObj("-noempty", -1));
    }
    if (!options.rewriteFirst.empty()) {
	add(Tcl_NewStringObj("-regsubleft", -1));
	add(NewRewriteList(options.rewriteFirst));
    }
    if (!options.rewriteSecond.empty()) {
	add(Tcl_NewStringObj("-regsubright", -1));
	add(NewRewriteList(options.rewriteSecond));
    }
    if (!options.align.empty()) {
	Tcl_Obj *pairs = Tcl_NewListObj(0, nullptr);
	for (const auto &pair : options.align) {
	    Tcl_ListObjAppendElement(nullptr, pairs, Tcl_NewWideIntObj(pair.first));
	    Tcl_ListObjAppendElement(nullptr, pairs, Tcl_NewWideIntObj(pair.second));
	}
	add(Tcl_NewStringObj("-align", -1));
	add(pairs);
    }
    add(Tcl_ObjPrintf("%s1", kMemoryPrefix));
    add(Tcl_ObjPrintf("%s2", kMemoryPrefix));

    files_.lines[0] = &first;
    files_.lines[1] = &second;
    for (int k = 0; k < 2; k++) {
	const LineSpan &lines = k == 0 ? first : second;
	files_.withoutCr[k] = true;
	for (std::size_t i = 0; i < lines.size() && files_.withoutCr[k]; i++) {
	    files_.withoutCr[k] = lines[i].find('\r') == std::string_view::npos;
	}
    }
    Tcl_Obj **words;
    Tcl_Size count;
    Tcl_ListObjGetElements(nullptr, command.get(), &count, &words);
    const int code = Tcl_EvalObjv(interp_, static_cast<int>(count), words,
	    TCL_EVAL_GLOBAL);
    files_.lines[0] = files_.lines[1] = nullptr;
    __fpurge(stdout);
    if (code != TCL_OK) {
	throw Trouble(Result());
    }
    ObjRef chunks(Tcl_GetObjResult(interp_));
    Tcl_ResetResult(interp_);
    ReadChunks(chunks.get(), first.size(), second.size(), j);
    return j;
}

// Fills j from the chunk list {line1 count1 line2 count2} that the package
// returned for m and n lines, after making sure that it fits them: chunks
// in order, inside the sequences, with runs of matched lines of equal
// length between them.
void
TclEngine::ReadChunks(
    Tcl_Obj *chunks,
    std::size_t m,
    std::size_t n,
    MatchVector &j)
{
    Tcl_Obj **elements;
    Tcl_Size count;
    if (Tcl_ListObjGetElements(interp_, chunks, &count, &elements) != TCL_OK) {
	throw Trouble("the package returned a malformed chunk list: " + Result());
    }
    Tcl_WideInt i = 1, k = 1;
    // The chunks, then an empty one just past the ends.
    for (Tcl_Size c = 0; c <= count; c++) {
	Tcl_WideInt v[4] = {static_cast<Tcl_WideInt>(m) + 1, 0,
		static_cast<Tcl_WideInt>(n) + 1, 0};
	std::string text;
	if (c < count) {
	    text = Tcl_GetString(elements[c]);
	    Tcl_Obj **fields;
	    Tcl_Size nfields;
	    bool wellFormed = Tcl_ListObjGetElements(nullptr, elements[c],
		    &nfields, &fields) == TCL_OK && nfields == 4;
	    for (int f = 0; wellFormed && f < 4; f++) {
		wellFormed = Tcl_GetWideIntFromObj(nullptr, fields[f], &v[f])
			== TCL_OK;
	    }
	    if (!wellFormed) {
		throw Trouble("the package returned the malformed chunk {"
			+ text + "}");
	    }
	} else {
	    text = std::to_string(v[0]) + " 0 " + std::to_string(v[2]) + " 0";
	}
	if (v[0] < i || v[2] < k || v[1] < 0 || v[3] < 0
		|| v[0] - i != v[2] - k
		|| v[0] + v[1] - 1 > static_cast<Tcl_WideInt>(m)
		|| v[2] + v[3] - 1 > static_cast<Tcl_WideInt>(n)) {
	    throw Trouble("the package returned the chunk {" + text
		    + "}, which does not fit the files");
	}
	for (; i < v[0]; i++, k++) {
	    j[i] = static_cast<std::uint32_t>(k);
	}
	i = v[0] + v[1];
	k = v[2] + v[3];
    }
}

} // namespace

std::unique_ptr<Engine>
StartEngine(
    const char *argv0)
{
    return std::make_unique<TclEngine>(argv0);
}

} // namespace seqdelta
