// The layout that follows the window's size.
#include "app/form.h"

void TForm1::FormResize(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  GroupBox2.SetLeft(ClientWidth() - 189);
  ListBox1.SetWidth(ClientWidth() - 386);
  GroupBox3.SetWidth(ListBox1.Width());
  BitBtn1.SetWidth(GroupBox3.Width() - 16);
  BitBtn2.SetWidth(GroupBox3.Width() - 16);
  ProgressBar1.SetWidth(GroupBox3.Width() - 16);
  Panel1.SetTop(0);
  Panel1.SetLeft(0);
  Panel1.SetHeight(ClientHeight() - 8);
  Panel1.SetWidth(ClientWidth());
  RichEdit1.SetWidth(Panel1.Width() - 10);
  RichEdit1.SetHeight(Panel1.Height() - 32);
  // The window is never taller than 401 pixels; the new size runs this again.
  if (Height() > 401)
    SetHeight(401);
}
