// Undo and redo in the editor's model: each user action of a table is one
// step, undone back to the loaded bytes and formatting, then done again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/rich_edit.h"
#include "components/richtext/rtf_reader.h"
#include "components/richtext/text_codec.h"
#include "tests/support/doubles.h"

namespace vcl {
namespace {

// A user action, as the views pass it on: a key at a time for typing and
// deleting.
struct Action {
  enum Kind { Type, Backspace, Delete, Enter, Paste, Cut, ClearAll } kind;
  int at = 0;      // caret, or selection start
  int length = 0;  // selection length, or keys pressed for Backspace/Delete
  std::string text;
};

struct UndoCase {
  const char* name;
  std::string loaded;
  std::vector<Action> actions;
  std::string edited;  // the text after them all
};

void PrintTo(const UndoCase& c, std::ostream* os) {
  *os << c.name;
}

class RichEditUndoTest : public testing::TestWithParam<UndoCase> {
 protected:
  // Each edit that reaches the model tells what it changed: putting the
  // removed text back in place of the inserted one gives the former text.
  void edit(int start, int length, const std::string& text, EditKind kind) {
    const std::string before = model.Text();
    model.userReplace(start, length, text, kind);
    expectChangeExplains(before);
  }

  void expectChangeExplains(const std::string& before) {
    const TextChange& change = model.LastChange();
    const richtext::Document now(model.Text());
    std::string back = now.slice(0, change.start);
    back += change.removedText;
    back += now.slice(change.start + change.inserted, now.length());
    EXPECT_EQ(back, before) << "change at " << change.start;
  }

  void run(const Action& a) {
    switch (a.kind) {
      case Action::Type: {
        const richtext::Document typed(a.text);
        model.SetSelection(a.at, a.length);
        for (int i = 0; i < typed.length(); ++i)
          edit(a.at + (i == 0 ? 0 : i), i == 0 ? a.length : 0, typed.slice(i, 1), EditKind::Typing);
        break;
      }
      case Action::Backspace:
        for (int i = 0; i < a.length; ++i)
          edit(a.at - 1 - i, 1, {}, EditKind::Deleting);
        break;
      case Action::Delete:
        for (int i = 0; i < a.length; ++i)
          edit(a.at, 1, {}, EditKind::Deleting);
        break;
      case Action::Enter:
        edit(a.at, 0, "\n", EditKind::Typing);
        break;
      case Action::Paste:
        clipboard.setText(a.text);
        model.SetSelection(a.at, a.length);
        model.PasteFromClipboard(clipboard);
        break;
      case Action::Cut:
        model.SetSelection(a.at, a.length);
        model.CutToClipboard(clipboard);
        break;
      case Action::ClearAll: {
        const std::string before = model.Text();
        model.Clear();
        expectChangeExplains(before);
        break;
      }
    }
  }

  TRichEdit model{"RichEdit1", nullptr, 0, 0, 200, 100};
  MemoryClipboard clipboard;
};

TEST_P(RichEditUndoTest, EachActionIsOneStepBackToTheLoadedBytes) {
  const UndoCase& c = GetParam();
  ASSERT_TRUE(model.LoadFromBytes(c.loaded));
  const std::string saved = model.EncodeLines();
  const std::vector<richtext::Run> runs = model.Runs();
  EXPECT_FALSE(model.CanUndo());

  struct State {
    std::string text;
    std::vector<richtext::Run> runs;
    int selStart, selLength;
  };
  std::vector<State> before;
  for (const Action& a : c.actions) {
    // The selection the action starts from, as the user made it.
    model.SetSelection(a.at, a.kind == Action::Paste || a.kind == Action::Cut ||
                                     (a.kind == Action::Type && a.length > 0)
                                 ? a.length
                                 : 0);
    before.push_back({model.Text(), model.Runs(), model.SelStart(), model.SelLength()});
    run(a);
    ASSERT_TRUE(model.isConsistent());
  }
  EXPECT_EQ(model.Text(), c.edited);
  const State after{model.Text(), model.Runs(), 0, 0};

  for (std::size_t i = before.size(); i-- > 0;) {
    ASSERT_TRUE(model.CanUndo()) << "step " << i;
    const std::string undone = model.Text();
    model.Undo();
    expectChangeExplains(undone);
    EXPECT_EQ(model.Text(), before[i].text) << "step " << i;
    EXPECT_EQ(model.Runs(), before[i].runs) << "step " << i;
    EXPECT_EQ(model.SelStart(), before[i].selStart) << "step " << i;
    EXPECT_EQ(model.SelLength(), before[i].selLength) << "step " << i;
    ASSERT_TRUE(model.isConsistent());
  }
  EXPECT_FALSE(model.CanUndo());
  EXPECT_EQ(model.EncodeLines(), saved);
  if (!richtext::looksLikeRtf(c.loaded)) {
    EXPECT_EQ(model.EncodeLines(), c.loaded) << "the loaded bytes, byte for byte";
  }
  EXPECT_EQ(model.Runs(), runs);

  for (std::size_t i = 0; i < before.size(); ++i) {
    ASSERT_TRUE(model.CanRedo()) << "step " << i;
    model.Redo();
    EXPECT_EQ(model.Text(), i + 1 < before.size() ? before[i + 1].text : after.text)
        << "step " << i;
  }
  EXPECT_FALSE(model.CanRedo());
  EXPECT_EQ(model.Runs(), after.runs);
}

using A = Action;
INSTANTIATE_TEST_SUITE_P(
    Cases, RichEditUndoTest,
    testing::Values(
        // Windows-1252 bytes: each action one step, runs of keys included, and
        // two runs that meet (typing after a line break, deleting after typing)
        // kept apart.
        UndoCase{"PlainText",
                 "Ch\xe8re Am\xe9lie,\r\nLigne deux\r\n",
                 {A{A::Type, 6, 0, "très "}, A{A::Enter, 11, 0, ""}, A{A::Type, 12, 0, "ça"},
                  A{A::Backspace, 14, 2, ""}, A{A::Delete, 0, 3, ""}, A{A::Paste, 0, 5, "Ô\r\nx"},
                  A{A::Type, 2, 3, "é😀"}, A{A::Cut, 0, 2, ""}, A{A::ClearAll, 0, 0, ""}},
                 ""},
        // Formatting across runs comes back with the text an undo restores.
        UndoCase{"RtfRuns",
                 R"({\rtf1 {\b gras}{\i penche} normal\par fin})",
                 {A{A::Delete, 2, 5, ""}, A{A::Paste, 0, 3, "X"}, A{A::Type, 1, 0, "yz"},
                  A{A::Backspace, 3, 3, ""}, A{A::ClearAll, 0, 0, ""}, A{A::Type, 0, 0, "neuf"}},
                 "neuf"}));

TEST(RichEditUndo, ANewTextStartsANewHistoryAndAnEditAfterUndoDropsRedo) {
  TRichEdit model{"RichEdit1", nullptr, 0, 0, 200, 100};
  ASSERT_TRUE(model.LoadFromBytes("abc"));
  model.userReplace(3, 0, "d", EditKind::Typing);
  model.Undo();
  EXPECT_TRUE(model.CanRedo());
  model.userReplace(0, 0, "z", EditKind::Typing);
  EXPECT_FALSE(model.CanRedo());
  ASSERT_TRUE(model.LoadFromBytes("autre"));
  EXPECT_FALSE(model.CanUndo());
  model.Undo();  // nothing to undo: nothing changes
  EXPECT_EQ(model.Text(), "autre");
  model.Clear();
  model.Clear();  // already empty: no second step
  model.Undo();
  EXPECT_EQ(model.Text(), "autre");
  EXPECT_FALSE(model.CanUndo());
}

// "Tout effacer" on a large text and its undo move the text: the editor holds
// the very blocks it loaded, with no copy made on the way.
TEST(RichEditUndo, ClearingALargeTextAndUndoingItMakeNoCopy) {
  TRichEdit model{"RichEdit1", nullptr, 0, 0, 200, 100};
  std::string log;
  for (int i = 0; i < 100000; ++i)
    log += "ligne " + std::to_string(i) + " du journal\n";
  ASSERT_TRUE(model.LoadFromBytes(log));
  const char* characters = model.Document().blocks().packed(0).data();
  model.Clear();
  EXPECT_EQ(model.Text(), "");
  model.Undo();
  EXPECT_EQ(model.Document().blocks().packed(0).data(), characters);
  model.Redo();
  model.Undo();
  EXPECT_EQ(model.Document().blocks().packed(0).data(), characters);
  EXPECT_EQ(model.Text(), log);
}

}  // namespace
}  // namespace vcl
