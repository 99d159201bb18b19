// The basket: full paths of the files the batch commands work on, lower-cased
// for display, each keeping the on-disk path it was made from.
#include "app/form.h"
#include "platform/text.h"

void TForm1::file1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  MPcd.SetVisible(false);
  const int current = file1.ItemIndex();
  if (current < 0 || current >= file1.Count())
    return;
  const std::string onDisk = Label1.Caption() + file1.Items()[static_cast<std::size_t>(current)];
  Scratch.Name = platform::lowerAZ(onDisk);
  ListBox1.Add(Scratch.Name, onDisk);
  Otersidouble1.Click();
}

void TForm1::Mettretouslesfichiers1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  const std::string& path = Label1.Caption();
  ListBox1.BeginUpdate();
  for (Scratch.Index = 0; Scratch.Index < file1.Count(); ++Scratch.Index) {
    std::string onDisk = path + file1.Items()[static_cast<std::size_t>(Scratch.Index)];
    std::string entry = platform::lowerAZ(onDisk);
    ListBox1.Add(std::move(entry), std::move(onDisk));
  }
  ListBox1.EndUpdate();
  Label4.SetCaption(std::to_string(ListBox1.Count()));
  Otersidouble1.Click();
}

void TForm1::Otersidouble1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  // Equal entries stand together in the sorted list; each run keeps its first.
  if (ListBox1.Count() < 2)
    return;
  ListBox1.DeleteAdjacentDuplicates();
}

void TForm1::ListBox1DblClick(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  if (ListBox1.ItemIndex() >= 0)
    ListBox1.Delete(ListBox1.ItemIndex());
}

void TForm1::Viderlaboite1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  ListBox1.Clear();
  Label4.SetCaption("");
}
