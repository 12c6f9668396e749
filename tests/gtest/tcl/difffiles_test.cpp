/*
 * difffiles_test.cpp --
 *
 *	SeqDelta::diffFiles over a filesystem whose opens and reads fail on
 *	demand. It shows the failures that real files cannot be made to show
 *	from a script: a file that cannot be opened again for the second pass,
 *	a read error in the middle of a file or in the second pass. Every
 *	test also checks that each channel the command opened was closed.
 */

#include <gtest/gtest.h>

#include "testsupport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const char FAULTY_PREFIX[] = "/faulty/";

/*
 * A file of the filesystem, and the faults it shows.
 */

struct FaultyFile {
    std::string content;
    bool seekable = true;	/* Its channels can seek, as those of a
				 * regular file can; diffFiles reads raw
				 * blocks only from such channels. */
    int failOpen = 0;		/* The open, counted from 1, that fails;
				 * 0: none. */
    int failReadOpen = 0;	/* The open whose channel fails to read
				 * past failReadAt; 0: none. */
    std::size_t failReadAt = 0;
    std::size_t pauseAt = SIZE_MAX;	/* Each channel's first read that
				 * would pass this offset stops short there,
				 * once, as a read of a pipe or of a growing
				 * file may: the rest comes on the reads
				 * after it. */
    int opens = 0;		/* Opens asked for so far. */
};

struct FaultyState {
    std::map<std::string, FaultyFile> files;
    int openChannels = 0;
    int channelsMade = 0;
};

/*
 * The filesystem's callbacks carry no client data of their own, so the
 * state of the running test is reached through this pointer, set while a
 * test runs.
 */

FaultyState *faulty = nullptr;

struct ChannelState {
    const FaultyFile *file;
    std::size_t pos;
    std::size_t failAt;		/* Reading at or past it fails. */
    bool paused = false;	/* A read stopped at file->pauseAt. */
};

int
FaultyClose(ClientData instanceData, Tcl_Interp *, int flags)
{
    if ((flags & (TCL_CLOSE_READ | TCL_CLOSE_WRITE)) != 0) {
	return EINVAL;			/* No half-close. */
    }
    delete static_cast<ChannelState *>(instanceData);
    faulty->openChannels--;
    return 0;
}

int
FaultyInput(ClientData instanceData, char *buf, int toRead, int *errorCodePtr)
{
    ChannelState *state = static_cast<ChannelState *>(instanceData);
    if (state->pos >= state->failAt) {
	*errorCodePtr = EIO;
	return -1;
    }
    std::size_t end = state->file->content.size();
    if (state->failAt < end) {
	end = state->failAt;
    }
    if (!state->paused && state->pos < state->file->pauseAt
	    && state->file->pauseAt < end
	    && state->pos + std::size_t(toRead) > state->file->pauseAt) {
	state->paused = true;
	end = state->file->pauseAt;
    }
    std::size_t count = end - state->pos;
    if (count > (std::size_t) toRead) {
	count = (std::size_t) toRead;
    }
    std::memcpy(buf, state->file->content.data() + state->pos, count);
    state->pos += count;
    return (int) count;
}

int
FaultyOutput(ClientData, const char *, int, int *errorCodePtr)
{
    *errorCodePtr = EINVAL;
    return -1;
}

void
FaultyWatch(ClientData, int)
{
}

int
FaultyGetHandle(ClientData, int, ClientData *)
{
    return TCL_ERROR;
}

Tcl_WideInt
FaultySeek(ClientData instanceData, Tcl_WideInt offset, int mode,
	int *errorCodePtr)
{
    ChannelState *state = static_cast<ChannelState *>(instanceData);
    const Tcl_WideInt size = (Tcl_WideInt) state->file->content.size();
    const Tcl_WideInt base = (mode == SEEK_SET) ? 0
	    : (mode == SEEK_CUR) ? (Tcl_WideInt) state->pos : size;
    if (base + offset < 0) {
	*errorCodePtr = EINVAL;
	return -1;
    }
    state->pos = (std::size_t) (base + offset);
    return (Tcl_WideInt) state->pos;
}

const Tcl_ChannelType *
FaultyChannelType(bool seekable)
{
    static Tcl_ChannelType types[2];
    Tcl_ChannelType &type = types[seekable];
    if (type.typeName == nullptr) {
	type.typeName = "faulty";
	type.version = TCL_CHANNEL_VERSION_5;
	type.closeProc = TCL_CLOSE2PROC;
	type.close2Proc = FaultyClose;
	type.inputProc = FaultyInput;
	type.outputProc = FaultyOutput;
	type.watchProc = FaultyWatch;
	type.getHandleProc = FaultyGetHandle;
	if (seekable) {
	    SetChannelSeekProc<FaultySeek>(&type);
	}
    }
    return &type;
}

FaultyFile *
FindFaultyFile(Tcl_Obj *pathPtr)
{
    auto it = faulty->files.find(Tcl_GetString(pathPtr));
    return it == faulty->files.end() ? nullptr : &it->second;
}

int
FaultyPathInFilesystem(Tcl_Obj *pathPtr, ClientData *)
{
    return std::strncmp(Tcl_GetString(pathPtr), FAULTY_PREFIX,
	    sizeof(FAULTY_PREFIX) - 1) == 0 ? TCL_OK : -1;
}

int
FaultyStat(Tcl_Obj *pathPtr, Tcl_StatBuf *buf)
{
    const FaultyFile *file = FindFaultyFile(pathPtr);
    if (file == nullptr) {
	Tcl_SetErrno(ENOENT);
	return -1;
    }
    std::memset(buf, 0, sizeof(*buf));
    buf->st_mode = S_IFREG | 0644;
    buf->st_size = (off_t) file->content.size();
    return 0;
}

Tcl_Channel
FaultyOpen(Tcl_Interp *interp, Tcl_Obj *pathPtr, int, int)
{
    FaultyFile *file = FindFaultyFile(pathPtr);
    if (file != nullptr) {
	file->opens++;
    }
    if (file == nullptr || file->opens == file->failOpen) {
	Tcl_SetErrno(file == nullptr ? ENOENT : EACCES);
	if (interp != nullptr) {
	    Tcl_AppendResult(interp, "couldn't open \"", Tcl_GetString(pathPtr),
		    "\": ", Tcl_PosixError(interp), (char *) nullptr);
	}
	return nullptr;
    }

    ChannelState *state = new ChannelState{file, 0,
	    file->opens == file->failReadOpen ? file->failReadAt : SIZE_MAX};
    char name[32];
    std::snprintf(name, sizeof(name), "faulty%d", faulty->channelsMade++);
    faulty->openChannels++;
    return Tcl_CreateChannel(FaultyChannelType(file->seekable), name, state,
	    TCL_READABLE);
}

const Tcl_Filesystem *
FaultyFilesystem()
{
    static Tcl_Filesystem fs;
    if (fs.typeName == nullptr) {
	fs.typeName = "faulty";
	fs.structureLength = sizeof(Tcl_Filesystem);
	fs.version = TCL_FILESYSTEM_VERSION_1;
	fs.pathInFilesystemProc = FaultyPathInFilesystem;
	fs.statProc = FaultyStat;
	fs.openFileChannelProc = FaultyOpen;
    }
    return &fs;
}

/*
 * Numbered lines "line 1" to "line count", each ended by a newline.
 */

std::string
NumberedLines(int count)
{
    std::string text;
    for (int i = 1; i <= count; i++) {
	text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

class DiffFilesFaults : public testing::Test {
protected:
    void SetUp() override {
	faulty = &state_;
	ASSERT_EQ(Tcl_FSRegister(nullptr, FaultyFilesystem()), TCL_OK);
	one().content = "a\nb\nc\n";
	two().content = "a\nx\nc\n";
    }

    void TearDown() override {
	Tcl_FSUnregister(FaultyFilesystem());
	faulty = nullptr;
    }

    FaultyFile &one() { return state_.files["/faulty/one"]; }
    FaultyFile &two() { return state_.files["/faulty/two"]; }

    /* Runs SeqDelta::diffFiles with the given words after its name. */
    int Run(std::vector<std::string> words) {
	words.insert(words.begin(), "diffFiles");
	std::vector<ObjRef> refs;
	std::vector<Tcl_Obj *> objv;
	for (const std::string &word : words) {
	    refs.push_back(Str(word));
	    objv.push_back(refs.back());
	}
	Tcl_Interp *interp = TestInterp();
	Tcl_ResetResult(interp);
	int code = DiffFilesObjCmd(nullptr, interp, (int) objv.size(),
		objv.data());
	result_ = Tcl_GetStringResult(interp);
	errorCode_.clear();
	if (code == TCL_ERROR) {
	    ObjRef options(Tcl_GetReturnOptions(interp, code));
	    Tcl_Obj *value = nullptr;
	    ObjRef key = Str("-errorcode");
	    if (Tcl_DictObjGet(nullptr, options, key, &value) == TCL_OK
		    && value != nullptr) {
		errorCode_ = Tcl_GetString(value);
	    }
	}
	return code;
    }

    std::string ReadError(const char *path, int error) const {
	return std::string("error reading \"") + path + "\": "
		+ Tcl_ErrnoMsg(error);
    }

    FaultyState state_;
    std::string result_;
    std::string errorCode_;
};

TEST_F(DiffFilesFaults, HealthyFilesAreEachReadTwice)
{
    EXPECT_EQ(Run({"/faulty/one", "/faulty/two"}), TCL_OK);
    EXPECT_EQ(result_, "{2 1 2 1}");
    EXPECT_EQ(one().opens, 2);
    EXPECT_EQ(two().opens, 2);
    EXPECT_EQ(state_.openChannels, 0);
}

TEST_F(DiffFilesFaults, AnEmptyRangeReadsEachFileOnce)
{
    two().content.clear();
    EXPECT_EQ(Run({"/faulty/one", "/faulty/two"}), TCL_OK);
    EXPECT_EQ(result_, "{1 3 1 0}");
    EXPECT_EQ(one().opens, 1);
    EXPECT_EQ(two().opens, 1);
    EXPECT_EQ(state_.openChannels, 0);
}

TEST_F(DiffFilesFaults, FirstOpenOfEitherFileFails)
{
    two().failOpen = 1;
    EXPECT_EQ(Run({"/faulty/one", "/faulty/two"}), TCL_ERROR);
    EXPECT_EQ(result_, "couldn't open \"/faulty/two\": permission denied");
    EXPECT_EQ(one().opens, 0);
    EXPECT_EQ(state_.openChannels, 0);

    two().failOpen = 0;
    two().opens = 0;
    one().failOpen = 1;
    EXPECT_EQ(Run({"/faulty/one", "/faulty/two"}), TCL_ERROR);
    EXPECT_EQ(result_, "couldn't open \"/faulty/one\": permission denied");
    EXPECT_EQ(two().opens, 1);
    EXPECT_EQ(state_.openChannels, 0);
}

TEST_F(DiffFilesFaults, ReopeningFile1ForTheSecondPassFails)
{
    one().failOpen = 2;
    EXPECT_EQ(Run({"/faulty/one", "/faulty/two"}), TCL_ERROR);
    EXPECT_EQ(result_, "couldn't open \"/faulty/one\": permission denied");
    EXPECT_EQ(two().opens, 1);
    EXPECT_EQ(state_.openChannels, 0);
}

TEST_F(DiffFilesFaults, ReopeningFile2ForTheSecondPassFails)
{
    // file1 is already open again then; it must be closed.
    two().failOpen = 2;
    EXPECT_EQ(Run({"/faulty/one", "/faulty/two"}), TCL_ERROR);
    EXPECT_EQ(result_, "couldn't open \"/faulty/two\": permission denied");
    EXPECT_EQ(one().opens, 2);
    EXPECT_EQ(state_.openChannels, 0);
}

TEST_F(DiffFilesFaults, ReadErrorsInTheFirstPassFail)
{
    // Past the first buffer of the channel, and at the very first read;
    // read in raw blocks, and with Tcl_GetsObj from a channel that cannot
    // seek.
    for (bool seekable : {true, false})
    for (std::size_t failAt : {std::size_t(0), std::size_t(20000)}) {
	for (FaultyFile *file : {&one(), &two()}) {
	    one() = FaultyFile();
	    two() = FaultyFile();
	    one().seekable = two().seekable = seekable;
	    one().content = NumberedLines(5000);
	    two().content = NumberedLines(4000);
	    file->failReadOpen = 1;
	    file->failReadAt = failAt;
	    const char *path = (file == &one()) ? "/faulty/one" : "/faulty/two";
	    EXPECT_EQ(Run({"/faulty/one", "/faulty/two"}), TCL_ERROR)
		    << path << " at " << failAt;
	    EXPECT_EQ(result_, ReadError(path, EIO));
	    EXPECT_EQ(errorCode_, std::string("POSIX EIO {")
		    + Tcl_ErrnoMsg(EIO) + "}");
	    EXPECT_EQ(state_.openChannels, 0);
	}
    }
}

TEST_F(DiffFilesFaults, ReadErrorsInTheSecondPassFail)
{
    for (bool seekable : {true, false})
    for (FaultyFile *file : {&one(), &two()}) {
	one() = FaultyFile();
	two() = FaultyFile();
	one().seekable = two().seekable = seekable;
	one().content = NumberedLines(5000);
	two().content = NumberedLines(5000) + "tail\n";
	file->failReadOpen = 2;
	file->failReadAt = 30000;
	const char *path = (file == &one()) ? "/faulty/one" : "/faulty/two";
	EXPECT_EQ(Run({"/faulty/one", "/faulty/two"}), TCL_ERROR) << path;
	EXPECT_EQ(result_, ReadError(path, EIO));
	EXPECT_EQ(state_.openChannels, 0);
    }
}

TEST_F(DiffFilesFaults, TheSecondPassReadsFile2ToTheEndOfItsRange)
{
    // The lines after the last match are read too, so a fault there is
    // found.
    one().content = NumberedLines(10);
    two().content = NumberedLines(10) + NumberedLines(3000);
    two().failReadOpen = 2;
    two().failReadAt = two().content.size() - 10;
    EXPECT_EQ(Run({"/faulty/one", "/faulty/two"}), TCL_ERROR);
    EXPECT_EQ(result_, ReadError("/faulty/two", EIO));

    two().opens = 0;
    EXPECT_EQ(Run({"-range", "1 0 1 20", "/faulty/one", "/faulty/two"}),
	    TCL_ERROR);
    EXPECT_EQ(result_, "bad range");
    EXPECT_EQ(Run({"-range", "1 10 1 20", "/faulty/one", "/faulty/two"}),
	    TCL_OK);
    EXPECT_EQ(result_, "{11 0 11 10}");
    EXPECT_EQ(state_.openChannels, 0);
}

TEST_F(DiffFilesFaults, TextOnlyGetsReadsRightIsReadAgainWithGets)
{
    // A byte that is not plain UTF-8 well after the first block sends
    // the reader back to the start of the file; the result is that of
    // the lines as Tcl_GetsObj reads them, and a read error after the
    // restart is still an error.
    one().content = NumberedLines(3000) + "\xff\n" + NumberedLines(2);
    two().content = NumberedLines(3000) + "x\n" + NumberedLines(2);
    EXPECT_EQ(Run({"/faulty/one", "/faulty/two"}), TCL_OK);
    EXPECT_EQ(result_, "{3001 1 3001 1}");
    EXPECT_EQ(state_.openChannels, 0);

    one().opens = 0;
    one().failReadOpen = 1;
    one().failReadAt = one().content.size() - 3;
    EXPECT_EQ(Run({"/faulty/one", "/faulty/two"}), TCL_ERROR);
    EXPECT_EQ(result_, ReadError("/faulty/one", EIO));
    EXPECT_EQ(state_.openChannels, 0);
}

TEST_F(DiffFilesFaults, RawReadingResumesBetweenACarriageReturnAndItsNewline)
{
    // A character in the first block that only Tcl_GetsObj reads right
    // hands the reading over to it from the start of the block; sixteen
    // plain lines later it goes back to raw blocks, from the last byte of
    // the end of line before. Here a read of the channel stops short
    // right after the carriage return of that end of line, beyond the
    // first block, so Tcl_GetsObj ends the line there without looking
    // further, and the newline is the first byte of the raw reading: it
    // belongs to the same end of line, as it does for Tcl_GetsObj, and is
    // no empty line.
    Tcl_Encoding system = Tcl_GetEncoding(nullptr, nullptr);
    ASSERT_EQ(Tcl_SetSystemEncoding(nullptr, "utf-8"), TCL_OK);

    std::string text = "caf\xed\xa0\x80\r\n";	// Left to Tcl_GetsObj.
    for (int i = 1; i < 16; i++) {
	text += "after " + std::to_string(i) + "\r\n";
    }
    text += std::string(5000 - text.size() - 2, 'x') + "\r\n";
    const std::size_t newline = text.size() - 1;
    for (int i = 1; i <= 100; i++) {
	text += "tail " + std::to_string(i) + "\r\n";
    }
    one().content = text;
    one().pauseAt = newline;
    two().content = text;
    two().content.replace(two().content.find("tail 7\r"), 6, "tail 7 changed");

    const int code = Run({"/faulty/one", "/faulty/two"});
    Tcl_SetSystemEncoding(nullptr, Tcl_GetEncodingName(system));
    Tcl_FreeEncoding(system);
    EXPECT_EQ(code, TCL_OK);
    EXPECT_EQ(result_, "{24 1 24 1}");
    EXPECT_EQ(state_.openChannels, 0);
}

} // namespace
