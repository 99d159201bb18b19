// Picture decoding through Qt's readers, on bytes made in the test.
#include "gui/pictures.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// A 3 x 2 picture with a distinct colour in every pixel.
QImage sample() {
  QImage image(3, 2, QImage::Format_ARGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      image.setPixel(x, y, qRgb(40 * x, 100 * y, 200));
  return image;
}

std::string encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes.toStdString();
}

// A BMP header announcing 20000 x 20000 pixels, followed by almost nothing.
std::string hugeBmpHeader() {
  std::string b(54 + 16, '\0');
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[static_cast<std::size_t>(at + i)] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 20000);
  put32(22, 20000);
  b[26] = 1;
  b[28] = 24;
  return b;
}

TEST(QtPicturesTest, DecodesBmpAndIcoToArgbPixels) {
  for (const char* format : {"bmp", "ico"}) {
    SCOPED_TRACE(format);
    gui::QtPictures pictures;
    vcl::Picture picture;
    ASSERT_TRUE(pictures.decode(encode(sample(), format), format, picture));
    ASSERT_EQ(picture.width, 3);
    ASSERT_EQ(picture.height, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(picture.pixels[static_cast<std::size_t>(y * 3 + x)], qRgb(40 * x, 100 * y, 200))
            << x << "," << y;
  }
}

struct BadCase {
  const char* what;
  std::string bytes;
  const char* format;
};
void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.what;
}

class QtPicturesRejectTest : public testing::TestWithParam<BadCase> {};

TEST_P(QtPicturesRejectTest, RefusesAndLeavesAnEmptyPicture) {
  gui::QtPictures pictures;
  vcl::Picture picture;
  picture.width = 7;
  EXPECT_FALSE(pictures.decode(GetParam().bytes, GetParam().format, picture));
  EXPECT_TRUE(picture.empty());
  EXPECT_TRUE(picture.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Inputs, QtPicturesRejectTest,
                         testing::Values(BadCase{"empty", "", "bmp"},
                                         BadCase{"text as bmp", "not a picture at all", "bmp"},
                                         BadCase{"text as ico", "not a picture at all", "ico"},
                                         BadCase{"bmp read as ico", encode(sample(), "bmp"), "ico"},
                                         BadCase{"cut bmp", encode(sample(), "bmp").substr(0, 30),
                                                 "bmp"},
                                         BadCase{"png bytes", encode(sample(), "png"), "png"},
                                         BadCase{"huge bmp", hugeBmpHeader(), "bmp"}));

}  // namespace
