/*
 * Builds the text snapshot of the window that scenario scripts check. dumpForm walks the form's
 * controls in a fixed order and appends key/value pairs through a Writer bound to the output list,
 * so the order of its calls is the order of the lines. Writer's show and placed send each control
 * to the overload that matches its static type, and any control without its own overload gives
 * only its visibility. listMenus flattens every popup menu into indented lines by recursing
 * through menuLines. modeText and breaksShown turn a player mode and the clipboard text into
 * one-line values.
 */
#include "tools/scenario/dump.h"

#include "tests/support/named_case.h"

namespace scenario {
namespace {

// Small writers, one per kind of component.
class Writer {
 public:
  // Only a reference to the list is kept, so the Lines must outlive the Writer; in dumpForm both
  // are locals of the same call.
  explicit Writer(Lines& out) : out_(out) {}

  void add(const std::string& key, std::string value) { out_.emplace_back(key, std::move(value)); }
  void add(const std::string& key, int value) { add(key, std::to_string(value)); }
  void add(const std::string& key, bool value) { add(key, boolText(value)); }

  void geometry(const vcl::TControl& c) {
    add(c.Name() + ".Left", c.Left());
    add(c.Name() + ".Top", c.Top());
    add(c.Name() + ".Width", c.Width());
    add(c.Name() + ".Height", c.Height());
  }
  void visible(const vcl::TControl& c) { add(c.Name() + ".Visible", c.Visible()); }
  void label(const vcl::TLabel& l) {
    add(l.Name() + ".Caption", l.Caption());
    visible(l);
  }
  void group(const vcl::TGroupBox& g) { add(g.Name() + ".Caption", g.Caption()); }
  void button(const vcl::TButton& b) { add(b.Name() + ".Caption", b.Caption()); }
  // withSelection adds one Selected[i] line per entry after all the Items lines; dumpForm asks for
  // this on file1 only.
  void fileList(const vcl::TFileListBox& f, bool withSelection) {
    const std::string& n = f.Name();
    add(n + ".Directory", f.Directory());
    add(n + ".Mask", f.Mask());
    add(n + ".FileType", f.FileType().ToString());
    add(n + ".ItemIndex", f.ItemIndex());
    add(n + ".Items.Count", f.Count());
    for (int i = 0; i < f.Count(); ++i) {
      add(n + ".Items[" + std::to_string(i) + "]", f.Items()[static_cast<std::size_t>(i)]);
    }
    if (!withSelection)
      return;
    for (int i = 0; i < f.Count(); ++i) {
      add(n + ".Selected[" + std::to_string(i) + "]", f.Selected(i));
    }
  }
  void dirList(const vcl::TDirectoryListBox& d) {
    const std::string& n = d.Name();
    add(n + ".Directory", d.Directory());
    add(n + ".Items.Count", d.Count());
    for (int i = 0; i < d.Count(); ++i) {
      add(n + ".Items[" + std::to_string(i) + "]", d.Items()[static_cast<std::size_t>(i)]);
    }
  }
  void player(const vcl::TMediaPlayer& p) {
    add(p.Name() + ".Mode", modeText(p.Mode()));
    add(p.Name() + ".FileName", p.FileName());
    visible(p);
  }
  void richEdit(const vcl::TRichEdit& e) {
    const vcl::TRichEditLines lines = e.Lines();
    add(e.Name() + ".Lines.Count", lines.Count());
    for (int i = 0; i < lines.Count(); ++i)
      add(e.Name() + ".Lines[" + std::to_string(i) + "]", vcl::richtext::toValidUtf8(lines[i]));
  }
  void drive(const vcl::TDriveComboBox& d) { add(d.Name() + ".Drive", std::string(1, d.Drive())); }
  // Each control as its kind shows it, in the order given; placed() adds each
  // one's geometry after it.
  template <typename... C>
  void show(const C&... controls) {
    (one(controls), ...);
  }
  // Each control gives its own lines and then its geometry: placed(GroupBox2) yields
  // GroupBox2.Caption, then .Left, .Top, .Width and .Height.
  template <typename... C>
  void placed(const C&... controls) {
    ((one(controls), geometry(controls)), ...);
  }

 private:
  // Overload resolution takes the exact kind; a control of any other kind binds to the TControl
  // overload, so Panel1 or Image1 yield only a Visible line.
  void one(const vcl::TLabel& l) { label(l); }
  void one(const vcl::TGroupBox& g) { group(g); }
  void one(const vcl::TButton& b) { button(b); }
  void one(const vcl::TDriveComboBox& d) { drive(d); }
  void one(const vcl::TDirectoryListBox& d) { dirList(d); }
  void one(const vcl::TListBox& l) { listBox(l); }
  void one(const vcl::TMediaPlayer& p) { player(p); }
  // Any other control: whether it is visible.
  void one(const vcl::TControl& c) { visible(c); }

 public:
  // The Objects lines follow all the Items lines, so entry i's path sits Count lines after its
  // text.
  void listBox(const vcl::TListBox& l) {
    const std::string& n = l.Name();
    add(n + ".ItemIndex", l.ItemIndex());
    add(n + ".Items.Count", l.Count());
    for (int i = 0; i < l.Count(); ++i)
      add(n + ".Items[" + std::to_string(i) + "]", l.Item(i));
    // The on-disk path each entry was made from.
    for (int i = 0; i < l.Count(); ++i)
      add(n + ".Objects[" + std::to_string(i) + "]", l.Object(i));
  }

 private:
  Lines& out_;
};

// Depth first: each item's children follow it directly, two spaces deeper per level, and a missing
// handler name prints as "(none)".
void menuLines(const vcl::TMenuItem& item, const std::string& indent,
               std::vector<std::string>& out) {
  for (const vcl::TMenuItem* it : item.Items()) {
    const std::string handler = it->HandlerName().empty() ? "(none)" : it->HandlerName();
    out.push_back(indent + it->Name() + " | " + it->Caption() + " | " + handler);
    menuLines(*it, indent + "  ", out);
  }
}

// A text on one line: each line break (CR LF, CR or LF) as "<CR>".
std::string breaksShown(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // CR LF counts as one break: "a\r\nb\rc" becomes "a<CR>b<CR>c".
    if (text[i] == '\r' || text[i] == '\n') {
      out += "<CR>";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string modeText(vcl::TMPModes mode) {
  using M = vcl::TMPModes;
  // A mode missing from this table is written as "unknown".
  static const std::pair<M, const char*> names[] = {
      {M::mpNotReady, "closed"}, {M::mpStopped, "stopped"},     {M::mpPlaying, "playing"},
      {M::mpPaused, "paused"},   {M::mpRecording, "recording"}, {M::mpSeeking, "seeking"},
      {M::mpOpen, "open"},
  };
  return fmtest::nameIn(names, mode, "unknown");
}

Lines dumpForm(TForm1& f) {
  Lines out;
  Writer w(out);
  w.geometry(f);
  w.add("Form1.ClientWidth", f.ClientWidth());
  w.add("Form1.ClientHeight", f.ClientHeight());
  w.show(f.Label1, f.Label2, f.Label4, f.GroupBox1, f.Label3, f.Label6);
  w.fileList(f.file1, true);
  w.show(f.drive1, f.dir1);
  w.add("FilterComboBox1.ItemIndex", f.FilterComboBox1.ItemIndex());
  w.add("FilterComboBox1.Mask", f.FilterComboBox1.PeekMask());
  w.placed(f.GroupBox2);
  w.show(f.Label5);
  w.fileList(f.file2, false);
  w.show(f.drive2, f.dir2);
  w.placed(f.ListBox1, f.GroupBox3, f.BitBtn1);
  // Written by hand rather than through placed, so Position and Max come before the geometry and
  // no Visible line is added.
  w.add("ProgressBar1.Position", f.ProgressBar1.Position());
  w.add("ProgressBar1.Max", f.ProgressBar1.Max());
  w.geometry(f.ProgressBar1);
  w.placed(f.BitBtn2, f.Panel1);
  w.show(f.Image1);
  w.add("Image1.Picture.Width", f.Image1.GetPicture().width);
  w.add("Image1.Picture.Height", f.Image1.GetPicture().height);
  w.show(f.Label7);
  // placed gives RichEdit1's Visible line and geometry; its text lines follow, each made valid
  // UTF-8.
  w.placed(f.RichEdit1);
  w.richEdit(f.RichEdit1);
  // The clipboard text is flattened so that it stays one value on one line.
  w.add("Clipboard.Text", breaksShown(f.App().Clipboard().text()));
  // file3 gives only its Visible line here; its directory, mask and entries follow, without
  // selection.
  w.show(f.Button1, f.mpw, f.mpm, f.mpavi, f.MPcd, f.file3);
  w.fileList(f.file3, false);
  w.show(f.mpmp3);
  w.add("Scratch.Name", f.Scratch.Name);
  w.add("Scratch.Index", f.Scratch.Index);
  w.add("Process.CurrentDirectory", f.Fs().currentDirectory());
  return out;
}
std::vector<std::string> listMenus(TForm1& form) {
  std::vector<std::string> out;
  // A menu with no popup component is listed "on (none)".
  for (vcl::TPopupMenu* menu : form.Menus()) {
    const vcl::TControl* carrier = menu->PopupComponent();
    out.push_back(menu->Name() + " on " + (carrier != nullptr ? carrier->Name() : "(none)"));
    menuLines(menu->Items(), "  ", out);
  }
  return out;
}

}  // namespace scenario
