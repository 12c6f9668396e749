/*
 * stringpieces_test.cpp --
 *
 *	Ownership of what DiffStringsObjCmd hands back: the middle objects it
 *	may append itself, the new pieces and the argument objects.
 */

#include <gtest/gtest.h>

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
 * Every element of the result must belong to the result list alone: a
 * middle appended as an element must not keep a reference of the command.
 */

void
ExpectPiecesOwnedByList(const std::vector<std::string> &expected)
{
    Tcl_Obj *result = Tcl_GetObjResult(TestInterp());
    int count;
    Tcl_Obj **elements;
    ASSERT_EQ(Tcl_ListObjGetElements(nullptr, result, &count, &elements),
	    TCL_OK);
    ASSERT_EQ((std::size_t) count, expected.size());
    for (int i = 0; i < count; i++) {
	EXPECT_EQ(elements[i]->refCount, 1) << "element " << i;
	EXPECT_EQ(Tcl_GetString(elements[i]), expected[i]) << "element " << i;
    }
}

} // namespace

TEST(DiffStringsPieces, MiddlesAppendedWholeBelongToTheList)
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
 * Strings that are not valid UTF-8 can reach the commands from C code. A
 * lead byte followed by too few trail bytes decodes differently in a piece
 * than in the whole string (the fuzz input that found it: abx, then the
 * first three bytes of a four-byte sequence, then se). diffStrings cuts its
 * pieces from the Unicode form, so they join back as characters;
 * diffStrings2 cuts them with Tcl_GetRange.
 */

namespace {

std::string
JoinedPieces(int side, bool asBytes)
{
    Tcl_Obj *result = Tcl_GetObjResult(TestInterp());
    int count;
    Tcl_Obj **elements;
    std::string joined;
    if (Tcl_ListObjGetElements(nullptr, result, &count, &elements)
	    != TCL_OK) {
	return "not a list";
    }
    for (int i = side; i < count; i += 2) {
	if (asBytes) {
	    joined += Tcl_GetString(elements[i]);
	} else {
	    int length;
	    const Tcl_UniChar *chars = Tcl_GetUnicodeFromObj(elements[i],
		    &length);
	    joined.append((const char *) chars, length * sizeof(Tcl_UniChar));
	}
    }
    return joined;
}

std::string
UnicodeBytes(Tcl_Obj *obj)
{
    int length;
    const Tcl_UniChar *chars = Tcl_GetUnicodeFromObj(obj, &length);
    return std::string((const char *) chars, length * sizeof(Tcl_UniChar));
}

} // namespace

TEST(DiffStringsPieces, InvalidUtf8PiecesJoinBack)
{
    const std::string bytes1("a\0-noca\x98\x80zabcdz", 15);
    const std::string bytes2("abx\xf0\x9f\x98se", 8);
    ObjRef line1 = Str(bytes1);
    ObjRef line2 = Str(bytes2);

    ASSERT_EQ(RunDiffStrings({line1, line2}), TCL_OK);
    EXPECT_EQ(JoinedPieces(0, false), UnicodeBytes(line1));
    EXPECT_EQ(JoinedPieces(1, false), UnicodeBytes(line2));

    /*
     * Tcl_GetRange cuts a string as bytes until it has its Unicode form,
     * and from that form once it has one: the pieces join back as bytes
     * or as characters, each time the way they were cut.
     */

    ObjRef name = Str("SeqDelta::diffStrings2");
    for (int hasUnicode = 0; hasUnicode < 2; hasUnicode++) {
	ObjRef fresh1 = Str(bytes1);
	ObjRef fresh2 = Str(bytes2);
	std::vector<Tcl_Obj *> words = {name, hasUnicode ? line1 : fresh1,
		hasUnicode ? line2 : fresh2};
	Tcl_ResetResult(TestInterp());
	ASSERT_EQ(DiffStrings2ObjCmd(nullptr, TestInterp(),
		(int) words.size(), words.data()), TCL_OK);
	if (hasUnicode) {
	    EXPECT_EQ(JoinedPieces(1, false), UnicodeBytes(line2));
	} else {
	    EXPECT_EQ(JoinedPieces(1, true), bytes2);
	}
    }
}
