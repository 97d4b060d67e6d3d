#include "host/sim/dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::ResetDialogs(); }
  void TearDown() override { sim::ResetDialogs(); }

  // The record as the exports fill it: the short form, a 256-character buffer.
  OPENFILENAMEA Record(const char* filter, const char* title, const char* defExt) {
    OPENFILENAMEA ofn;
    // Zeroing gives the fields not set below a known value; RecordsCopiesOfTheCallersTexts relies
    // on it for Flags and hwndOwner.
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer_;
    ofn.nMaxFile = sizeof buffer_;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = defExt;
    return ofn;
  }
  // The records point into this buffer rather than holding a copy, so it has to live as long as
  // they do. Each test gets a new fixture and so starts with an empty buffer.
  char buffer_[256] = "";
};

TEST_F(DialogsTest, UnansweredSaveDialogCancelsAndLeavesTheBuffer) {
  std::strcpy(buffer_, "keep");
  // The written \0 ends the pattern and the literal's own NUL follows it; the two together end the
  // filter list.
  OPENFILENAMEA ofn = Record("QLN Files \0*.QLN\0", "Save QLN File As...", "QLN");
  EXPECT_EQ(GetSaveFileNameA(&ofn), FALSE);
  EXPECT_STREQ(buffer_, "keep");
  ASSERT_EQ(sim::SaveDialogCalls().size(), 1u);
  EXPECT_FALSE(sim::SaveDialogCalls()[0].answered);
  EXPECT_FALSE(sim::SaveDialogCalls()[0].failed);
}

TEST_F(DialogsTest, AnswersAreUsedInOrderAndCopiedIntoTheCallersBuffer) {
  sim::QueueSaveDialogAnswer("C:\\out\\scene.qln");
  sim::QueueSaveDialogCancel();
  sim::QueueSaveDialogAnswer("/tmp/second");
  OPENFILENAMEA ofn = Record("*.VUE\0", "Save VUE File As...", nullptr);
  EXPECT_EQ(GetSaveFileNameA(&ofn), TRUE);
  EXPECT_STREQ(buffer_, "C:\\out\\scene.qln");
  // "C:\out\" is 7 characters, so the name starts at index 7; "scene." adds 6, which puts the
  // extension at 13.
  EXPECT_EQ(ofn.nFileOffset, 7);
  EXPECT_EQ(ofn.nFileExtension, 13);
  // Emptied so that the cancelled call can be seen to write nothing; the first path would
  // otherwise still be there.
  buffer_[0] = '\0';
  EXPECT_EQ(GetSaveFileNameA(&ofn), FALSE);
  EXPECT_STREQ(buffer_, "");
  EXPECT_EQ(GetSaveFileNameA(&ofn), TRUE);
  EXPECT_STREQ(buffer_, "/tmp/second");      // no default extension to add
  EXPECT_EQ(GetSaveFileNameA(&ofn), FALSE);  // nothing left: cancelled
  ASSERT_EQ(sim::SaveDialogCalls().size(), 4u);
  EXPECT_TRUE(sim::SaveDialogCalls()[0].answered);
  EXPECT_FALSE(sim::SaveDialogCalls()[1].answered);
  EXPECT_TRUE(sim::SaveDialogCalls()[2].answered);
}

// A file name typed without an extension gets the default one, as the platform's dialog adds it;
// the name is what follows the last "\\", "/" or ":", so a dot in a folder does not count.
TEST_F(DialogsTest, DefaultExtensionIsAddedToANameWithoutOne) {
  // A typed extension stays as it is, even when it differs from the default or only in case. An
  // empty or null default adds nothing.
  const struct {
    const char* typed;
    const char* defExt;
    const char* answered;
  } cases[] = {{"out", "QLN", "out.QLN"},
               {"out.qln", "QLN", "out.qln"},
               {"out.txt", "QLN", "out.txt"},
               {"C:\\dir.v2\\out", "QLN", "C:\\dir.v2\\out.QLN"},
               {"dir.v2/out", "QLN", "dir.v2/out.QLN"},
               {"out", "", "out"},
               {"out", nullptr, "out"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Without the reset, entry 0 of the recorded calls would still be the first case's.
    sim::ResetDialogs();
    sim::QueueSaveDialogAnswer(c.typed);
    OPENFILENAMEA ofn = Record("QLN Files \0*.QLN\0", "Save QLN File As...", c.defExt);
    EXPECT_EQ(GetSaveFileNameA(&ofn), TRUE);
    EXPECT_STREQ(buffer_, c.answered);
    EXPECT_EQ(sim::SaveDialogCalls()[0].answer, c.answered);
  }
  // With the extension the path must still fit the buffer.
  sim::ResetDialogs();
  // 253 characters and ".QLN" make 257, too many for 256 even before the NUL, while the bare name
  // would have fitted.
  sim::QueueSaveDialogAnswer(std::string(253, 'a'));
  OPENFILENAMEA ofn = Record("QLN Files \0*.QLN\0", "Save QLN File As...", "QLN");
  EXPECT_EQ(GetSaveFileNameA(&ofn), FALSE);
  EXPECT_TRUE(sim::SaveDialogCalls()[0].bufferTooSmall);
}

// The save check sees the path about to be handed back; a refusal cancels the dialog.
TEST_F(DialogsTest, SaveCheckRefusalCancelsTheDialog) {
  std::string seen;
  // Any text returned here is the reason for refusing, and it ends up in the call's refusal field.
  // The lambda refers to the local string, so the check is removed again before the test ends.
  sim::SetSaveDialogCheck([&](const std::string& path) {
    seen = path;
    return std::string("not this one");
  });
  sim::QueueSaveDialogAnswer("out");
  OPENFILENAMEA ofn = Record("QLN Files \0*.QLN\0", "Save QLN File As...", "QLN");
  EXPECT_EQ(GetSaveFileNameA(&ofn), FALSE);
  sim::SetSaveDialogCheck(nullptr);
  EXPECT_EQ(seen, "out.QLN");
  ASSERT_EQ(sim::SaveDialogCalls().size(), 1u);
  EXPECT_FALSE(sim::SaveDialogCalls()[0].answered);
  EXPECT_FALSE(sim::SaveDialogCalls()[0].failed);
  EXPECT_EQ(sim::SaveDialogCalls()[0].refusal, "not this one");
  EXPECT_STREQ(buffer_, "");
}

TEST_F(DialogsTest, RecordsCopiesOfTheCallersTexts) {
  sim::QueueSaveDialogAnswer("x.qln");
  char title[] = "Save QLN File As...";
  char filter[] = "QLN Files \0*.QLN\0";  // with the literal's own NUL: the list's end
  std::strcpy(buffer_, "start");
  {
    OPENFILENAMEA ofn = Record(filter, title, "QLN");
    ASSERT_EQ(GetSaveFileNameA(&ofn), TRUE);
  }
  // The last byte is left alone so that both arrays stay terminated. A record that kept pointers
  // instead of copies would now show only x's.
  std::memset(title, 'x', sizeof title - 1);  // the plug-in's texts may be gone afterwards
  std::memset(filter, 'x', sizeof filter - 1);
  const sim::SaveDialogCall& call = sim::SaveDialogCalls().at(0);
  EXPECT_TRUE(call.hasTitle);
  EXPECT_EQ(call.title, "Save QLN File As...");
  EXPECT_TRUE(call.hasFilter);
  // The length is given because a plain conversion would stop at the first NUL: "QLN Files " is
  // 10, its NUL 1, "*.QLN" 5 and its NUL 1, together 17.
  EXPECT_EQ(call.filter, std::string("QLN Files \0*.QLN\0", 17));
  EXPECT_TRUE(call.hasDefExt);
  EXPECT_EQ(call.defExt, "QLN");
  // This is what the buffer held before the answer overwrote it.
  EXPECT_EQ(call.initialFile, "start");
  EXPECT_EQ(call.record.lStructSize, OPENFILENAME_SIZE_VERSION_400A);
  EXPECT_EQ(call.record.nFilterIndex, 1u);
  EXPECT_EQ(call.record.nMaxFile, 256u);
  EXPECT_EQ(call.record.Flags, 0u);
  EXPECT_EQ(call.record.hwndOwner, nullptr);
}

TEST_F(DialogsTest, FilterOfOneEntryWithEmptyPattern) {
  OPENFILENAMEA ofn = Record("*.VUE\0", nullptr, nullptr);
  GetSaveFileNameA(&ofn);
  const sim::SaveDialogCall& call = sim::SaveDialogCalls().at(0);
  // The list ends right after its first string, so the copy is "*.VUE" and one NUL, 6 characters,
  // and must not read on in search of a pattern.
  EXPECT_EQ(call.filter, std::string("*.VUE\0", 6));
  EXPECT_FALSE(call.hasTitle);
  EXPECT_FALSE(call.hasDefExt);
}

TEST_F(DialogsTest, AnswerThatDoesNotFitTheBufferFailsInsteadOfCutting) {
  const std::string longPath(300, 'a');
  // The answer that is too long is used up by the failing call, so the second call gets the 255
  // b's.
  sim::QueueSaveDialogAnswer(longPath);
  sim::QueueSaveDialogAnswer(std::string(255, 'b'));  // 255 and the NUL fit 256 exactly
  OPENFILENAMEA ofn = Record("*.VUE\0", nullptr, nullptr);
  EXPECT_EQ(GetSaveFileNameA(&ofn), FALSE);
  EXPECT_STREQ(buffer_, "");
  EXPECT_TRUE(sim::SaveDialogCalls()[0].failed);
  EXPECT_TRUE(sim::SaveDialogCalls()[0].bufferTooSmall);
  EXPECT_EQ(GetSaveFileNameA(&ofn), TRUE);
  EXPECT_EQ(std::string(buffer_), std::string(255, 'b'));
}

TEST_F(DialogsTest, RecordOfUnknownSizeFailsWithoutUsingTheAnswer) {
  sim::QueueSaveDialogAnswer("kept.qln");
  OPENFILENAMEA ofn = Record("*.VUE\0", nullptr, nullptr);
  // 12 matches neither accepted size. The queued answer must survive this failure, because the
  // next call expects it.
  ofn.lStructSize = 12;
  EXPECT_EQ(GetSaveFileNameA(&ofn), FALSE);
  EXPECT_TRUE(sim::SaveDialogCalls()[0].failed);
  ofn.lStructSize = sizeof ofn;  // the long form is accepted too
  EXPECT_EQ(GetSaveFileNameA(&ofn), TRUE);
  EXPECT_STREQ(buffer_, "kept.qln");
}

TEST_F(DialogsTest, MessageBoxesAreRecordedInOrderAndAnsweredOk) {
  // A made-up handle: the test only looks for the same value in the record.
  HWND owner = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(MessageBoxA(owner, "Object Box01 has no material applied", "QLN Export Error", MB_OK),
            IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "%s%n", nullptr, 0x30), IDOK);
  ASSERT_EQ(sim::MessageBoxes().size(), 2u);
  EXPECT_EQ(sim::MessageBoxes()[0].owner, owner);
  EXPECT_EQ(sim::MessageBoxes()[0].text, "Object Box01 has no material applied");
  EXPECT_EQ(sim::MessageBoxes()[0].title, "QLN Export Error");
  EXPECT_EQ(sim::MessageBoxes()[0].flags, MB_OK);
  EXPECT_EQ(sim::MessageBoxes()[1].text, "%s%n");  // text, never a format
  // A null title is recorded as "Error", the caption the platform shows when none is given.
  EXPECT_EQ(sim::MessageBoxes()[1].title, "Error");
  EXPECT_EQ(sim::MessageBoxes()[1].flags, 0x30u);
}

TEST_F(DialogsTest, MessageBoxEchoWritesTitleAndText) {
  std::FILE* echo = std::tmpfile();
  ASSERT_NE(echo, nullptr);
  sim::SetMessageBoxEcho(echo);
  MessageBoxA(nullptr, "Object %d has", "QLN Export Error", MB_OK);
  // The second box comes after the echo is off, so the file holds one line and the second fgets
  // finds its end.
  sim::SetMessageBoxEcho(nullptr);
  MessageBoxA(nullptr, "not echoed", "T", MB_OK);
  std::rewind(echo);
  char line[100] = "";
  ASSERT_NE(std::fgets(line, sizeof line, echo), nullptr);
  EXPECT_STREQ(line, "QLN Export Error: Object %d has\n");
  EXPECT_EQ(std::fgets(line, sizeof line, echo), nullptr);
  std::fclose(echo);
}

TEST_F(DialogsTest, ResetForgetsAnswersAndRecords) {
  sim::QueueSaveDialogAnswer("a");
  MessageBoxA(nullptr, "t", "t", 0);
  sim::ResetDialogs();
  EXPECT_TRUE(sim::MessageBoxes().empty());
  OPENFILENAMEA ofn = Record("*.VUE\0", nullptr, nullptr);
  // The queued "a" is gone, so this dialog cancels like one that was never given an answer.
  EXPECT_EQ(GetSaveFileNameA(&ofn), FALSE);
}

}  // namespace
