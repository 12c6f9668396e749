/*
 * stringpieces_test.cpp --
 *
 *	Ownership of what DiffStringsObjCmd hands back: the new pieces, some
 *	of them shared, and the argument objects.
 */

#include <gtest/gtest.h>

#include <algorithm>

#include "testsupport.h"

namespace {

/*
 * Runs the command procedure on the given words after the command name and
 * returns its code; the result stays in the test interpreter.
 */

int
RunDiffStrings(std::vector<Tcl_Obj *> words)
{
    ObjRef name = Str("SeqDelta::diffStrings");
    words.insert(words.begin(), name.get());
    Tcl_ResetResult(TestInterp());
    return DiffStringsObjCmd(nullptr, TestInterp(), (int) words.size(),
	    words.data());
}

/*
 * Every element of the result must belong to the result list alone: an
 * object that serves as several pieces (an equal pair of the same text,
 * the empty pieces) holds one reference for each, and the command keeps
 * none.
 */

void
ExpectPiecesOwnedByList(const std::vector<std::string> &expected)
{
    Tcl_Obj *result = Tcl_GetObjResult(TestInterp());
    Tcl_Size count;
    Tcl_Obj **elements;
    ASSERT_EQ(Tcl_ListObjGetElements(nullptr, result, &count, &elements),
	    TCL_OK);
    ASSERT_EQ((std::size_t) count, expected.size());
    for (Tcl_Size i = 0; i < count; i++) {
	const Tcl_Size uses = (Tcl_Size) std::count(elements,
		elements + count, elements[i]);
	EXPECT_EQ(elements[i]->refCount, uses) << "element " << i;
	EXPECT_EQ(Tcl_GetString(elements[i]), expected[i]) << "element " << i;
    }
}

} // namespace

TEST(DiffStringsPieces, DifferingPiecesBelongToTheList)
{
    ObjRef line1 = Str("abc");
    ObjRef line2 = Str("abd");
    ASSERT_EQ(RunDiffStrings({line1, line2}), TCL_OK);
    ExpectPiecesOwnedByList({"ab", "ab", "c", "d", "", ""});
}

TEST(DiffStringsPieces, ContainedMiddleBelongsToTheList)
{
    ObjRef line1 = Str("abc");
    ObjRef line2 = Str("xabcx");
    ASSERT_EQ(RunDiffStrings({line1, line2}), TCL_OK);
    ExpectPiecesOwnedByList({"", "", "", "x", "abc", "abc", "", "x", "",
	    ""});
}

TEST(DiffStringsPieces, SplitPiecesBelongToTheList)
{
    ObjRef line1 = Str("<1abcd2efgh3>");
    ObjRef line2 = Str("[4abcd5efgh6]");
    ASSERT_EQ(RunDiffStrings({line1, line2}), TCL_OK);
    ExpectPiecesOwnedByList({"", "", "<1", "[4", "abcd", "abcd", "2", "5",
	    "efgh", "efgh", "3>", "6]", "", ""});
}

TEST(DiffStringsPieces, ArgumentsAreNotHandedOut)
{
    ObjRef line = Str("same");
    ASSERT_EQ(RunDiffStrings({line, line}), TCL_OK);
    ExpectPiecesOwnedByList({"same", "same"});
    EXPECT_EQ(line.get()->refCount, 1);
}

TEST(DiffStringsPieces, BadOptionLeavesOnlyTheMessage)
{
    ObjRef option = Str("-x");
    ObjRef line1 = Str("a");
    ObjRef line2 = Str("b");
    ASSERT_EQ(RunDiffStrings({option, line1, line2}), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(TestInterp()),
	    "bad option \"-x\": must be -nocase, -i, -b, -w, or -words");
    EXPECT_EQ(line1.get()->refCount, 1);
    EXPECT_EQ(line2.get()->refCount, 1);
}

/*
 * Strings that are not valid UTF-8, or that hold four-byte UTF-8 sequences,
 * reach the commands from C code (Tcl's own conversions never make them).
 * Tcl decodes a four-byte sequence as two 16-bit characters, and a lead
 * byte followed by too few trail bytes differently in a piece than in the
 * whole string. Both commands work on the Unicode forms and cut their
 * pieces from them, so the pieces join back to the strings as characters.
 */

namespace {

std::string
JoinedPieces(int side)
{
    Tcl_Obj *result = Tcl_GetObjResult(TestInterp());
    Tcl_Size count;
    Tcl_Obj **elements;
    std::string joined;
    if (Tcl_ListObjGetElements(nullptr, result, &count, &elements)
	    != TCL_OK) {
	return "not a list";
    }
    for (Tcl_Size i = side; i < count; i += 2) {
	Tcl_Size length;
	const Tcl_UniChar *chars = Tcl_GetUnicodeFromObj(elements[i], &length);
	joined.append((const char *) chars, length * sizeof(Tcl_UniChar));
    }
    return joined;
}

std::string
UnicodeBytes(Tcl_Obj *obj)
{
    Tcl_Size length;
    const Tcl_UniChar *chars = Tcl_GetUnicodeFromObj(obj, &length);
    return std::string((const char *) chars, length * sizeof(Tcl_UniChar));
}

/* The pieces of the result as Tcl's characters, 16 or 32 bits wide. */
std::vector<std::vector<std::uint32_t>>
Pieces()
{
    Tcl_Obj *result = Tcl_GetObjResult(TestInterp());
    Tcl_Size count;
    Tcl_Obj **elements;
    std::vector<std::vector<std::uint32_t>> pieces;
    Tcl_ListObjGetElements(nullptr, result, &count, &elements);
    for (Tcl_Size i = 0; i < count; i++) {
	Tcl_Size length;
	const Tcl_UniChar *chars = Tcl_GetUnicodeFromObj(elements[i], &length);
	pieces.emplace_back(chars, chars + length);
    }
    return pieces;
}

int
RunDiffStrings2(std::vector<Tcl_Obj *> words)
{
    ObjRef name = Str("SeqDelta::diffStrings2");
    words.insert(words.begin(), name.get());
    Tcl_ResetResult(TestInterp());
    return DiffStrings2ObjCmd(nullptr, TestInterp(), (int) words.size(),
	    words.data());
}

} // namespace

TEST(DiffStringsPieces, InvalidUtf8PiecesJoinBack)
{
    /* The fuzz input that found it: abx, the first three bytes of a
     * four-byte sequence, se. */
    const std::string bytes1("a\0-noca\x98\x80zabcdz", 15);
    const std::string bytes2("abx\xf0\x9f\x98se", 8);

    for (int command = 0; command < 2; command++) {
	ObjRef line1 = Str(bytes1);
	ObjRef line2 = Str(bytes2);
	ASSERT_EQ(command == 0 ? RunDiffStrings({line1, line2})
		: RunDiffStrings2({line1, line2}), TCL_OK);
	EXPECT_EQ(JoinedPieces(0), UnicodeBytes(line1)) << command;
	EXPECT_EQ(JoinedPieces(1), UnicodeBytes(line2)) << command;
    }
}

TEST(DiffStringsPieces, PrefixEndsInsideAFourByteSequence)
{
    /*
     * With 16-bit characters (Tcl 8.6), U+1F600 and U+1F601 share their
     * first half, so the common prefix ends between the two halves of one
     * UTF-8 sequence. Decoding the rest from there read the sequence's
     * trail bytes as characters and matched them: an "equal" pair of
     * different characters. The cut between the halves then moves before
     * them, so that each differing piece holds its whole character. With
     * 32-bit characters (Tcl 9) each is one character, and the prefix ends
     * before them.
     */

    ObjRef line1 = Str("x\xf0\x9f\x98\x80" "a");
    ObjRef line2 = Str("x\xf0\x9f\x98\x81" "b");
    ASSERT_EQ(RunDiffStrings2({line1, line2}), TCL_OK);
    const std::vector<std::vector<std::uint32_t>> expected16 = {
	{'x'}, {'x'}, {0xd83d, 0xde00, 'a'}, {0xd83d, 0xde01, 'b'}, {}, {}
    };
    const std::vector<std::vector<std::uint32_t>> expected32 = {
	{'x'}, {'x'}, {0x1f600, 'a'}, {0x1f601, 'b'}, {}, {}
    };
    EXPECT_EQ(Pieces(), sizeof(Tcl_UniChar) == 2 ? expected16 : expected32);

    ObjRef line3 = Str("\xf0\x9f\x98\x80\xf0\x9f\x98\x81");
    ObjRef line4 = Str("\xf0\x9f\x98\x81");
    ASSERT_EQ(RunDiffStrings2({Str("-nocase"), line3, line4}), TCL_OK);
    EXPECT_EQ(JoinedPieces(0), UnicodeBytes(line3));
    EXPECT_EQ(JoinedPieces(1), UnicodeBytes(line4));
}
