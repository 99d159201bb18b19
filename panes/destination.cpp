// The destination pane: destination path and count kept in step with the folder shown.
#include "app/form.h"
#include "panes/counts.h"
#include "platform/text.h"

void TForm1::drive2Change(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  followDrive(drive2, dir2, file2, Label2);
}

void TForm1::dir2Change(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  file2.ApplyFilePath(dir2.Directory());
  Label2.SetCaption(platform::pathWithBackslash(dir2.Directory()));
}

void TForm1::file2Change(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  Label5.SetCaption(panes::filesText(file2.Count()));
}
