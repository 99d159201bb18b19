// The picture loader on real files: the common bitmap and icon variants,
// decoded by the program's picture readers, and the messages of every failure.
#include "viewer/picture_loader.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "gui/pictures.h"
#include "platform/errors.h"
#include "tests/support/bytes_read.h"
#include "tests/support/named_case.h"
#include "tests/support/picture_bombs.h"
#include "tests/support/temp_tree.h"
#include "tests/viewer/window_fixture.h"

namespace {

using fmtest::PrintTo;

// Appends `v` low byte first, as BMP and ICO fields are little-endian: 0x1234 gives 0x34 then
// 0x12.
void put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
// Appends the four bytes of `v` low byte first, so put32(s, 40) adds 28 00 00 00.
void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Colours as 0xRRGGBB, compared with rgb(), which drops the top byte. Written by put32 as palette
// entries, kRed becomes 00 00 FF 00, with red in the third byte as a BMP palette stores blue,
// green, red, reserved.
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlack = 0x000000;

// Pixel (x, y), counted from the top: red when x + y is odd, else black.
bool redAt(int x, int y) {
  // A checkerboard: (0,0) is black and (1,0) is red, so even a 4x2 picture shows whether rows or
  // columns are swapped or flipped.
  return (x + y) % 2 == 1;
}

// The 40-byte information header.
std::string infoHeader(int width, int height, int bpp, int compression, std::uint32_t dataSize,
                       int colours) {
  // The fields go in BMP order: header size, width, height, one plane, bit count, compression,
  // data size, two resolutions, colours used, important colours. A negative height keeps its
  // two's-complement bits through the cast, so -3 is stored as 0xFFFFFFFD.
  std::string s;
  put32(s, 40);
  put32(s, static_cast<std::uint32_t>(width));
  put32(s, static_cast<std::uint32_t>(height));
  put16(s, 1);
  put16(s, static_cast<std::uint16_t>(bpp));
  put32(s, static_cast<std::uint32_t>(compression));
  put32(s, dataSize);
  put32(s, 2835);
  put32(s, 2835);
  put32(s, static_cast<std::uint32_t>(colours));
  put32(s, 0);
  return s;
}

// One row of pixels, `y` counted from the top, packed at `bpp` bits.
std::string packedRow(int width, int y, int bpp) {
  std::string row;
  // Each pixel is three bytes, blue, green and red, so only the third byte varies; at 32 bits a
  // fourth byte 0xFF follows.
  if (bpp >= 24) {
    for (int x = 0; x < width; ++x) {
      row += std::string{'\0', '\0', static_cast<char>(redAt(x, y) ? 0xFF : 0)};
      if (bpp == 32)
        row += static_cast<char>(0xFF);
    }
  } else {
    // Below 8 bits, pixels are palette indices 0 or 1 packed from the high bits down. A byte is
    // emitted when exactly 8 bits are gathered, which holds for 1 and 4 bits. At 1 bit and width
    // 5, row 0 gathers 01010 and the tail shift makes it 0x50.
    int bits = 0, acc = 0;
    for (int x = 0; x < width; ++x) {
      acc = (acc << bpp) | (redAt(x, y) ? 1 : 0);
      bits += bpp;
      if (bits == 8) {
        row += static_cast<char>(acc);
        bits = acc = 0;
      }
    }
    if (bits > 0)
      row += static_cast<char>(acc << (8 - bits));
  }
  // BMP rows end on a 4-byte boundary: 5 pixels at 24 bits take 15 bytes, padded to 16.
  while (row.size() % 4 != 0)
    row += '\0';
  return row;
}

// A BMP file: `bpp` of 1, 4, 8, 24 or 32; compression 0 (none), 1 (RLE8) or
// 2 (RLE4); a negative height stores the rows from the top.
std::string bmp(int width, int height, int bpp, int compression = 0) {
  // Rows are stored bottom row first unless the height is negative. For height 3 the first row
  // written is y = 2, and for height -3 it is y = 0.
  const int rows = height < 0 ? -height : height;
  std::string data;
  for (int i = 0; i < rows; ++i) {
    const int y = height < 0 ? i : rows - 1 - i;
    if (compression == 0) {
      data += packedRow(width, y, bpp);
      continue;
    }
    // Each RLE pixel is a run of count 1 followed by its index. RLE4 puts the index in the high
    // nibble, the first of the pair. Each row closes with 0,0 and the picture with 0,1.
    for (int x = 0; x < width; ++x) {
      const int index = redAt(x, y) ? 1 : 0;
      data += '\x01';
      data += static_cast<char>(compression == 2 ? index << 4 : index);
    }
    data += std::string{'\0', '\0'};  // end of line
  }
  if (compression != 0)
    data += std::string{'\0', '\x01'};  // end of picture
  std::string palette;
  // Only 8 bits and below carry a palette of 2^bpp entries: index 1 is red and the rest black, so
  // an 8-bit file has 256 entries of which two are used.
  const int colours = bpp <= 8 ? 1 << bpp : 0;
  for (int i = 0; i < colours; ++i)
    put32(palette, i == 1 ? kRed : kBlack);
  // The pixel data starts after the 14-byte file header, the 40-byte information header and the
  // palette; at 1 bit that is 14 + 40 + 8 = 62.
  const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(palette.size());
  std::string file = "BM";
  put32(file, offset + static_cast<std::uint32_t>(data.size()));
  put32(file, 0);
  put32(file, offset);
  return file +
         infoHeader(width, height, bpp, compression, static_cast<std::uint32_t>(data.size()),
                    colours) +
         palette + data;
}

// An icon file of one picture stored as `image` (a bitmap without its file
// header, or PNG bytes).
std::string ico(int width, int height, const std::string& image) {
  // Writes the icon directory: reserved 0, type 1, one entry. The entry holds width and height
  // bytes, colour count and reserved 0, one plane, 32 bits, the image size, and offset 22 (6
  // directory bytes plus the 16-byte entry).
  std::string s;
  put16(s, 0);
  put16(s, 1);
  put16(s, 1);
  s += static_cast<char>(width);
  s += static_cast<char>(height);
  s += std::string{'\0', '\0'};
  put16(s, 1);
  put16(s, 32);
  put32(s, static_cast<std::uint32_t>(image.size()));
  put32(s, 22);
  return s + image;
}

// A 32-bit icon bitmap: the picture, then its transparency mask (all opaque).
std::string icoBitmap(int width, int height) {
  // Rows go bottom-up at 32 bits, then a 1-bit mask with rows padded to 32 bits: width 4 gives 4
  // bytes a row, 8 for height 2, all zero. The header's height is doubled because it counts
  // picture and mask together.
  std::string pixels;
  for (int y = height - 1; y >= 0; --y)
    pixels += packedRow(width, y, 32);
  const std::string mask(static_cast<std::size_t>(((width + 31) / 32) * 4 * height), '\0');
  return infoHeader(width, 2 * height, 32, 0,
                    static_cast<std::uint32_t>(pixels.size() + mask.size()), 0) +
         pixels + mask;
}

std::string png(int width, int height) {
  // The same checkerboard, made opaque, encoded to PNG in memory to be stored inside an icon.
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, redAt(x, y) ? 0xFFFF0000 : 0xFF000000);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// `folder` is declared before `fs`, so it already exists when the lambda maps drive C onto it.
// AutoSize makes the control's Width and Height follow each picture loaded.
struct Loader : testing::Test {
  fmtest::TempTree folder;
  platform::FileSystem fs{[this] {
    platform::DriveTable t;
    t.map('C', folder.path());
    return t;
  }()};
  gui::QtPictures pictures;
  vcl::TImage image{"Image1", nullptr, 9, 29, 152, 36};

  Loader() { image.SetAutoSize(true); }

  // Loads C:\<name>; "" on success, else the error's message.
  std::string load(const std::string& name) {
    // Only platform::Exception becomes a message. Any other exception leaves load() and fails the
    // test.
    try {
      viewer::loadPicture(fs, pictures, "C:\\" + name, "C:\\" + name, image);
      return {};
    } catch (const platform::Exception& e) {
      return e.what();
    }
  }
  // Pixels are stored row by row with the picture's width as stride; the top byte (alpha) is
  // masked off before comparing.
  std::uint32_t rgb(int x, int y) const {
    const vcl::Picture& p = image.GetPicture();
    return p.pixels[static_cast<std::size_t>(y * p.width + x)] & 0xFFFFFF;
  }
};

struct Variant {
  const char* name;
  std::string bytes;
  int width, height;
};

struct Variants : Loader, testing::WithParamInterface<Variant> {};

// Checks the picture size, the control size through AutoSize, and every pixel. The
// 17000-pixel-wide row stresses a long stride.
TEST_P(Variants, ShownAtItsSizeTheRightWayUp) {
  const Variant& v = GetParam();
  folder.createFile(v.name, v.bytes);
  ASSERT_EQ(load(v.name), "");
  EXPECT_EQ(image.GetPicture().width, v.width);
  EXPECT_EQ(image.GetPicture().height, v.height);
  EXPECT_EQ(image.Width(), v.width);
  EXPECT_EQ(image.Height(), v.height);
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x)
      EXPECT_EQ(rgb(x, y), redAt(x, y) ? kRed : kBlack) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Pictures, Variants,
                         testing::Values(Variant{"un.bmp", bmp(5, 3, 1), 5, 3},
                                         Variant{"quatre.bmp", bmp(5, 3, 4), 5, 3},
                                         Variant{"huit.bmp", bmp(5, 3, 8), 5, 3},
                                         Variant{"vingt-quatre.bmp", bmp(5, 3, 24), 5, 3},
                                         Variant{"trente-deux.BMP", bmp(5, 3, 32), 5, 3},
                                         Variant{"rle8.bmp", bmp(5, 3, 8, 1), 5, 3},
                                         Variant{"rle4.bmp", bmp(5, 3, 4, 2), 5, 3},
                                         Variant{"haut-en-bas.bmp", bmp(5, -3, 24), 5, 3},
                                         Variant{"icone.ico", ico(4, 2, icoBitmap(4, 2)), 4, 2},
                                         Variant{"png.Ico", ico(6, 4, png(6, 4)), 6, 4},
                                         Variant{"long.bmp", bmp(17000, 4, 24), 17000, 4}));

struct Failure {
  const char* name;
  // An empty `bytes` creates no file, so manque.bmp fails on opening, not on decoding.
  std::string bytes;  // not written when empty
  const char* message;
};

struct Failures : Loader, testing::WithParamInterface<Failure> {};

// Every failure leaves the picture shown before it.
TEST_P(Failures, ReportTheReadersMessageAndKeepThePicture) {
  const Failure& f = GetParam();
  // A 7-pixel-wide picture is loaded first, so a width of 7 afterwards shows the failed load left
  // it in place.
  folder.createFile("avant.bmp", bmp(7, 2, 24));
  ASSERT_EQ(load("avant.bmp"), "");
  if (!f.bytes.empty())
    folder.createFile(f.name, f.bytes);
  EXPECT_EQ(load(f.name), f.message);
  EXPECT_EQ(image.GetPicture().width, 7);
  EXPECT_EQ(image.Width(), 7);
}

// Overwrites bytes 10 to 13, the pixel-data offset in the file header, low byte first.
std::string withOffset(std::string file, std::uint32_t offset) {
  for (int i = 0; i < 4; ++i)
    file[static_cast<std::size_t>(10 + i)] = static_cast<char>((offset >> (8 * i)) & 0xFF);
  return file;
}

// Swaps the 40-byte information header at byte 14 for one declaring another size at 24 bits,
// uncompressed. The 5x3 pixel data stays, so 100000 x 100000 declares far more than the file
// holds.
std::string withSize(std::string file, int width, int height) {
  std::string header = infoHeader(width, height, 24, 0, 0, 0);
  return file.replace(14, 40, header);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, Failures,
    testing::Values(
        Failure{"plan.bmp.txt", "BM", "Extension de fichier graphique inconnue (.txt)"},
        Failure{"photo.jpg", "x", "Extension de fichier graphique inconnue (.jpg)"},
        Failure{"manque.bmp", "", "Ne peut ouvrir le fichier C:\\manque.bmp"},
        Failure{"dessin.wmf", "x", "Métafichier incorrect"},
        Failure{"dessin.EMF", "x", "Métafichier incorrect"},
        Failure{"texte.bmp", "pas une image", "Image bitmap incorrecte"},
        Failure{"tronque.bmp", bmp(5, 3, 24).substr(0, 40), "Image bitmap incorrecte"},
        Failure{"immense.bmp", withSize(bmp(5, 3, 24), 100000, 100000), "Image bitmap incorrecte"},
        Failure{"bombe-rle.bmp", fmtest::bombs::rleBitmap(), "Image bitmap incorrecte"},
        Failure{"bombe-entete.bmp", fmtest::bombs::headerOnlyBitmap(), "Image bitmap incorrecte"},
        Failure{"bombe-png.ico", fmtest::bombs::pngIcon(), "Image icône incorrecte"},
        Failure{"bombe-bitmap.ico", fmtest::bombs::bitmapIcon(), "Image icône incorrecte"},
        Failure{"carre-8192.bmp", fmtest::bombs::squareBitmap(), "Image bitmap incorrecte"},
        Failure{"ligne.bmp", fmtest::bombs::lineBitmap(), "Image bitmap incorrecte"},
        Failure{"rle-8000.bmp", fmtest::bombs::rleSquareBitmap(), "Image bitmap incorrecte"},
        Failure{"negatif.bmp", withSize(bmp(5, 3, 24), 5, -2147483647), "Image bitmap incorrecte"},
        Failure{"bitmap.ico", bmp(5, 3, 24), "Image icône incorrecte"},
        Failure{"vide.ico", std::string("\0\0\1\0\0\0", 6), "Image icône incorrecte"},
        Failure{"hors.ico", ico(4, 2, icoBitmap(4, 2)).substr(0, 30), "Image icône incorrecte"}));

// Files larger than a picture may take, or whose header declares one, are
// refused before they are read: one as large as the budget, one whose
// pixels (8192 x 8192, the rows all in the file) would go beyond it.
TEST_F(Loader, AFileBeyondThePictureBudgetIsRefusedUnread) {
  // Each file is a sparse resize of a header declaring 8192 x 8192 at 24 bits, so its size costs
  // no disk.
  folder.createFile("avant.bmp", bmp(7, 2, 24));
  ASSERT_EQ(load("avant.bmp"), "");
  const std::pair<const char*, std::uintmax_t> files[] = {
      {"vaste.bmp", vcl::kPictureMemory + 1}, {"lignes.bmp", 54 + std::uintmax_t{8192} * 8192 * 3}};
  for (const auto& [name, size] : files) {
    SCOPED_TRACE(name);
    folder.createFile(name, fmtest::bombs::bitmapOf(8192, 8192, 24, 0, 0, ""));
    std::filesystem::resize_file(folder.path(name), size);  // sparse: no disk taken
    const std::uint64_t read = fmtest::bytesReadSoFar();
    EXPECT_EQ(load(name), "Image bitmap incorrecte");
    // Under 1 MiB read proves the file was refused from its size or header, not after reading it.
    EXPECT_LT(fmtest::bytesReadSoFar() - read, std::uint64_t{1} << 20);
    EXPECT_EQ(image.GetPicture().width, 7);
  }
}

// Offsets that point outside the file: the reader may take what follows the
// header or refuse the file, but reads nothing out of bounds.
TEST_F(Loader, OffsetsOutsideTheFileAreHarmless) {
  // The offsets are one near 2^31, the largest 32-bit value where offset plus size can wrap, and
  // 3, which points inside the file header.
  for (std::uint32_t offset : {0x7FFFFFF0u, 0xFFFFFFFFu, 3u}) {
    folder.createFile("loin.bmp", withOffset(bmp(5, 3, 24), offset));
    const std::string message = load("loin.bmp");
    EXPECT_TRUE(message.empty() || message == "Image bitmap incorrecte") << message;
  }
}

// A dot in a folder name does not count, and a name ending in a dot has an empty extension.
TEST(PictureExtension, IsTheTextAfterTheNamesLastDot) {
  EXPECT_EQ(viewer::pictureExtension("C:\\a\\plan.bmp.txt"), "txt");
  EXPECT_EQ(viewer::pictureExtension("C:\\a.b\\sans"), "");
  EXPECT_EQ(viewer::pictureExtension("C:\\a\\fin."), "");
}

}  // namespace
