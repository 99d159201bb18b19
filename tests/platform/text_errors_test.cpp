// The I/O check's texts, the error box rule, the string helpers and the
// mapping from errno to the platform's codes.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/detail.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace {

using namespace platform;

// Known codes get fixed French texts. Any other code, such as 21, 183 or 1117, gets "Erreur E/S"
// followed by the number.
TEST(IoCheck, MessageTable) {
  const std::pair<int, const char*> table[] = {
      {2, "Fichier introuvable"},
      {3, "Nom de fichier incorrect"},
      {4, "Trop de fichiers ouverts"},
      {5, "Accès au fichier refusé"},
      {100, "Lecture au delà de la fin de fichier"},
      {101, "Disque plein"},
      {106, "Saisie numérique incorrecte"},
      {21, "Erreur E/S 21"},
      {183, "Erreur E/S 183"},
      {1117, "Erreur E/S 1117"},
  };
  for (const auto& [code, text] : table) {
    EXPECT_EQ(ioErrorMessage(code), text) << code;
  }
}

// ioCheck returns on 0. Any other code throws EInOutError, carrying that code and the text that
// ioErrorMessage gives for it.
TEST(IoCheck, RaisesOnlyOnNonZeroCodes) {
  EXPECT_NO_THROW(ioCheck(0));
  try {
    ioCheck(5);
    // Reached only if ioCheck(5) returned without throwing.
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.code(), 5);
    EXPECT_STREQ(e.what(), "Accès au fichier refusé");
  }
}

// A period is added when the last byte sorts after '.' (0x2E): '1', '?' and é's last byte 0xA9 do.
// '-', ',' and ')' sort before it, and a final '.' gets no second one.
TEST(ErrorBox, PeriodAfterLastCharacterSortingAfterDot) {
  const std::pair<const char*, const char*> table[] = {
      {"", ""},
      {"Fichier introuvable", "Fichier introuvable."},
      {"Déjà fini.", "Déjà fini."},
      {"Erreur E/S 21", "Erreur E/S 21."},  // '1' sorts after '.'
      {"Quoi ?", "Quoi ?."},                // '?' sorts after '.' too
      {"a-", "a-"},                         // '-' sorts before '.'
      {"a,", "a,"},
      {"Accès au fichier refusé", "Accès au fichier refusé."},  // last byte of é is 0xA9
      {"fin)", "fin)"},
  };
  for (const auto& [message, shown] : table) {
    EXPECT_EQ(errorBoxText(message), shown) << message;
  }
}

// Only A–Z are lowered, so the two-byte É stays while TXT becomes txt. equalsNoCase likewise
// treats É and é as different and rejects unequal lengths.
TEST(Text, LowerAZTouchesOnlyAsciiLetters) {
  EXPECT_EQ(lowerAZ("C:\\Mes Documents\\ÉTÉ.TXT"), "c:\\mes documents\\ÉtÉ.txt");
  EXPECT_TRUE(equalsNoCase("Photo.BMP", "photo.bmp"));
  EXPECT_FALSE(equalsNoCase("Été", "été"));
  EXPECT_FALSE(equalsNoCase("abc", "abcd"));
}

// Each character folds on its own: the Kelvin sign U+212A becomes k, titlecase ǅ meets ǆ, and Σ
// and final ς both become σ.
TEST(Text, FoldCaseIsUnicodeSimpleFoldingPerCharacter) {
  const std::pair<std::string, std::string> same[] = {
      {"Été.txt", "ÉTÉ.TXT"}, {"été.txt", "ÉTÉ.TXT"}, {"ΣΟΦΟΣ", "σοφος"}, {"ǅ", "ǆ"},
      {"\u212A", "k"},
  };
  for (const auto& [a, b] : same) {
    EXPECT_EQ(foldCase(a), foldCase(b)) << a << " " << b;
  }
  // ß has no one-character fold to ss, so the two stay different.
  EXPECT_NE(foldCase("straße"), foldCase("STRASSE"));  // simple, not full, folding
  // The bytes 0xFF and a lone 0xC3 are kept as they are, while the ASCII C after them still
  // becomes c.
  EXPECT_EQ(foldCase("ab\xff\xc3"
                     "C"),
            "ab\xff\xc3"
            "c");  // bytes that are not UTF-8 stay
}

// The last four UTF-8 characters are compared. ".wav" must equal them, while ".mp" must equal
// their first three, so a.mp3 (".mp3") passes and a.mp ("a.mp") fails. Names under four characters
// fail.
TEST(Text, ExtensionTestOnLastFourCharacters) {
  const std::tuple<const char*, const char*, bool> table[] = {
      {"song.wav", ".wav", true},
      {"clip.mpg", ".mp", true},
      {"a.mp3", ".mp", true},
      {"a.mp", ".mp", false},
      {"wav", ".wav", false},
      {".wav", ".wav", true},
      {"x.wave", ".wav", false},
      {"mid", ".mid", false},
      {"image.bmp", ".bmp", true},
      {"archive.rmi", ".rmi", true},
      {"a.mpeg", ".mp", false},
      // Characters, not bytes: é is two bytes, one character.
      {"chanson.mpé", ".mp", true},
      {"chanson.wavé", ".wav", false},
      {"é.mp3", ".mp", true},
      {"éé.mp", ".mp", false},
      {"\xff.mp3", ".mp", true},
  };
  for (const auto& [name, ext, expected] : table) {
    EXPECT_EQ(hasExtension(name, ext), expected) << name << " " << ext;
  }
}

TEST(Text, PathWithBackslash) {
  EXPECT_EQ(pathWithBackslash("C:\\"), "C:\\");
  EXPECT_EQ(pathWithBackslash("C:\\Windows"), "C:\\Windows\\");
  EXPECT_EQ(pathWithBackslash("C:\\ab"), "C:\\ab\\");
}

// The bool tells whether the failure is on the path's last component. ENOENT there means a missing
// file; on an earlier component it means a missing path. ELOOP splits the same way.
TEST(ErrnoMapping, Table) {
  struct Case {
    int err;
    bool last;
    ErrorCode code;
  };
  const Case table[] = {
      {ENOENT, true, kFileNotFound},
      {ENOENT, false, kPathNotFound},
      {ENOTDIR, true, kPathNotFound},
      {ELOOP, true, kFileNotFound},
      {ELOOP, false, kPathNotFound},
      {EACCES, true, kAccessDenied},
      {EPERM, true, kAccessDenied},
      {EROFS, true, kAccessDenied},
      {EAGAIN, true, kAccessDenied},  // a read that would wait is never waited for
      {ENOSPC, true, kDiskFull},
      {EDQUOT, true, kDiskFull},
      {EEXIST, true, kAlreadyExists},
      {ENOTEMPTY, true, kDirNotEmpty},
      {ENAMETOOLONG, true, kFilenameTooLong},
      {EMFILE, true, kTooManyOpenFiles},
      {ENFILE, true, kTooManyOpenFiles},
      {EIO, true, kIoError},
      {ENOMEDIUM, true, kNotReady},
      {EXDEV, true, kNotSameDevice},
      {EISDIR, true, kAccessDenied},
  };
  for (const Case& c : table) {
    EXPECT_EQ(detail::errorFromErrno(c.err, c.last), c.code) << c.err;
  }
}

}  // namespace
