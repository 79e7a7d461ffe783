/*
 * Checks how the platform layer sees its surroundings: the program folder, mounted file systems,
 * locale formats, path texts, started programs and error texts. The tests run against the real
 * system, so they change environment variables through ScopedEnv and keep their files in a
 * TempFolder. Where the answer depends on the machine, they check relations between results, such
 * as a mount point being the start of a path, instead of fixed values.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "TempFolder.h"
#include "platform/ErrorText.h"
#include "platform/PathNames.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

using testing::Exists;
using testing::ReadAll;
using testing::TempFolder;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // name is kept as a pointer and used again in the destructor, so it must outlive the object; the
  // literals passed here do. A null value removes the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, because setenv may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty means the variable was not set, which differs from being set to an empty text, so the
  // destructor can restore either state.
  std::optional<std::string> old_;
};

TEST(ProgramFolder, QuorvaneHomeWinsAndIsCreated) {
  TempFolder dir;
  const std::string home = dir / "qvhome";
  // setenv copies the text, so a temporary string would do as well, as in the next test.
  ScopedEnv env("QUORVANE_HOME", home.c_str());
  PosixPlatform platform;
  EXPECT_EQ(platform.ProgramFolder(), home + "/");
  EXPECT_TRUE(platform.IsRealFolder(home));
}

TEST(ProgramFolder, XdgConfigHomeAndItsDefault) {
  TempFolder dir;
  ScopedEnv no_home_override("QUORVANE_HOME", nullptr);
  PosixPlatform platform;
  // A QV30.INI beside the test program ends the test here; the folders expected below are stated
  // for the case without one.
  ASSERT_FALSE(platform.FileExists(platform.ExecutableFolder() + "QV30.INI"));
  {
    // The same platform object is asked again after the variables change, so ProgramFolder has to
    // read them on each call. The inner scopes restore one setting before the next is made.
    ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "xdg").c_str());
    EXPECT_EQ(platform.ProgramFolder(), dir / "xdg/quorvane/");
    EXPECT_TRUE(platform.IsRealFolder(dir / "xdg/quorvane"));
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", (dir / "home").c_str());
    EXPECT_EQ(platform.ProgramFolder(), dir / "home/.config/quorvane/");
    EXPECT_TRUE(platform.IsRealFolder(dir / "home/.config/quorvane"));
  }
  {
    // The XDG rules accept only absolute paths, so a relative value counts as unset and the HOME
    // default applies.
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/ignored");
    ScopedEnv home("HOME", (dir / "home2").c_str());
    EXPECT_EQ(platform.ProgramFolder(), dir / "home2/.config/quorvane/");
  }
}

TEST(ProgramFolder, ExecutableIsThisTestProgram) {
  PosixPlatform platform;
  const std::string exe = platform.ExecutablePath();
  // This is the name of the built program, so renaming the build target means changing this line
  // too.
  EXPECT_EQ(FileNameOf(exe), "platform_environment_test");
  EXPECT_EQ(platform.ExecutableFolder(), FolderOf(exe));
}

TEST(FileSystems, FreeSpaceOfAFolderAndOfNothing) {
  PosixPlatform platform;
  EXPECT_GT(platform.FreeSpace("/tmp"), 0);
  // FreeSpace has no error code to return; -1 stands for failure and stays distinct from a full
  // disk's 0.
  EXPECT_EQ(platform.FreeSpace("/no/such/folder/anywhere"), -1);
  EXPECT_EQ(platform.FreeSpace(""), -1);
}

TEST(FileSystems, MountPointsStartWithTheRootAndHoldNoPseudoFileSystems) {
  PosixPlatform platform;
  const std::vector<MountInfo> mounts = platform.MountPoints();
  ASSERT_FALSE(mounts.empty());
  EXPECT_EQ(mounts.front().mount_point, "/");
  for (const MountInfo& mount : mounts) {
    SCOPED_TRACE(mount.mount_point);
    // The closing slash makes prefix tests exact: "/data/" is not the start of "/database/x",
    // while "/data" would be.
    EXPECT_EQ(mount.mount_point.back(), '/');
    EXPECT_NE(mount.fs_type, "proc");
    EXPECT_NE(mount.fs_type, "sysfs");
    // Catches file systems of other types that are mounted somewhere below /proc.
    EXPECT_NE(mount.mount_point.rfind("/proc/", 0), 0u);
    EXPECT_TRUE(platform.FolderExists(mount.mount_point));
  }
}

TEST(FileSystems, MountPointOfAndSameFileSystem) {
  PosixPlatform platform;
  TempFolder dir;
  const std::string mount = platform.MountPointOf(dir.Path());
  EXPECT_EQ(mount.back(), '/');
  EXPECT_EQ(dir.Path().rfind(mount, 0), 0u);
  // A path that does not exist yet lies on the file system of its nearest parent.
  EXPECT_EQ(platform.MountPointOf(dir / "not/yet/made"), mount);
  // /proc is left out of MountPoints but must still be found here, so the two cannot share one
  // filtered list.
  EXPECT_EQ(platform.MountPointOf("/proc/self/status"), "/proc/");

  EXPECT_TRUE(platform.SameFileSystem(dir.Path(), dir.MakeFolder("sub")));
  EXPECT_FALSE(platform.SameFileSystem(dir.Path(), "/proc"));
  // Unlike MountPointOf, SameFileSystem does not fall back to the nearest parent: a missing path
  // gives false.
  EXPECT_FALSE(platform.SameFileSystem(dir.Path(), dir / "missing"));
  EXPECT_FALSE(platform.IsNetworkFileSystem(dir.Path()));
  EXPECT_FALSE(platform.IsRemovable("/proc"));
}

TEST(Locale, OverrideFixesFormatsAndTexts) {
  PosixPlatform platform;
  LocaleFormats fixed;
  fixed.short_date = "MM/dd/yy";
  fixed.long_time = "h:mm:ss AP";
  fixed.thousands_separator = ",";
  platform.SetLocaleOverride(fixed);
  const LocaleFormats got = platform.Locale();
  EXPECT_EQ(FormatShortDate(got, QDate(1996, 12, 1)), "12/01/96");
  // AP in the pattern switches h to the 12-hour clock, so 13 becomes 1.
  EXPECT_EQ(FormatLongTime(got, QTime(13, 5, 9)), "1:05:09 PM");
  EXPECT_EQ(got.thousands_separator, ",");
  platform.SetLocaleOverride(std::nullopt);
  EXPECT_FALSE(platform.Locale().short_date.isEmpty());
  // In Qt patterns t stands for the time zone, which a bare QTime does not have.
  EXPECT_FALSE(platform.Locale().long_time.contains(QLatin1Char('t')));
}

// The date and time texts are built without the locale's formatter where the pattern
// holds only number fields: they must be the locale's own texts, whatever the pattern.
TEST(Locale, DateAndTimeTextsAreTheLocalesOwn) {
  // The choice brings in different month names, day-half texts and digits; ar_EG and fa_IR have
  // digits of their own.
  const char* locales[] = {"C", "en_US", "de_DE", "ru_RU", "ko_KR", "ar_EG", "fa_IR"};
  const char* dates[] = {"M/d/yy", "MM/dd/yy", "dd.MM.yyyy", "yyyy-MM-dd", "d/M/yyyy",
                         "d. MMMM yyyy", "dd MMM yy", "'Day' d", "yyy-M-d", "ddd dd",
                         "d MMM yyyy", "dddd, d MMMM yyyy", "MMMMM d", "d MMMM"};
  const char* times[] = {"h:mm:ss AP", "HH:mm:ss", "h:mm:ss ap", "hh.mm.ss", "H:mm:ss",
                         "h:mm:ss A", "AP h:mm:ss", "h:mm:ss Ap", "hh 'h' mm", "h:mm:ss.zzz"};
  for (const char* name : locales) {
    LocaleFormats formats;
    formats.names = QLocale(QString::fromLatin1(name));
    for (const char* pattern : dates) {
      formats.short_date = QString::fromLatin1(pattern);
      // 17 shares no factor with 7, so the roughly 2750 dates pass through all weekdays. The range
      // reaches a little beyond the DOS years at both ends.
      for (QDate d(1979, 12, 25); d <= QDate(2108, 1, 5); d = d.addDays(17)) {
        // ASSERT stops at the first mismatch, which keeps a broken pattern from printing thousands
        // of failures.
        ASSERT_EQ(FormatShortDate(formats, d), formats.names.toString(d, formats.short_date))
            << name << " " << pattern << " " << d.toString(Qt::ISODate).toStdString();
      }
    }
    for (const char* pattern : times) {
      formats.long_time = QString::fromLatin1(pattern);
      // A step of 7 s also reaches every minute and second value in turn. It starts at midnight,
      // which the 12-hour patterns must show as 12.
      for (int s = 0; s < 86400; s += 7) {
        const QTime t = QTime(0, 0).addSecs(s);
        ASSERT_EQ(FormatLongTime(formats, t), formats.names.toString(t, formats.long_time))
            << name << " " << pattern << " " << s;
      }
    }
  }
}

TEST(Locale, ParseShortDateMapsTwoDigitYears) {
  LocaleFormats us;
  us.short_date = "M/d/yy";
  LocaleFormats german;
  german.short_date = "dd.MM.yyyy";
  struct Case {
    const LocaleFormats* formats;
    const char* text;
    QDate expected;
  };
  // Two-digit years map to 1980 through 2079: 80 gives 1980, 79 gives 2079. The number of year
  // digits in the text need not match the pattern, in either direction.
  const Case cases[] = {
      {&us, "12/01/96", QDate(1996, 12, 1)},       {&us, "01/31/80", QDate(1980, 1, 31)},
      {&us, "01/31/79", QDate(2079, 1, 31)},       {&us, "02/29/00", QDate(2000, 2, 29)},
      {&us, "12/01/2031", QDate(2031, 12, 1)},     {&german, "01.12.96", QDate(1996, 12, 1)},
      {&german, "31.01.2005", QDate(2005, 1, 31)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseShortDate(*c.formats, c.text), std::optional<QDate>(c.expected)) << c.text;
  }
  // The first text is an input mask with nothing filled in. The others have no such month, no such
  // day, no year, or nothing at all.
  for (const char* bad : {"  /  /  ", "13/01/96", "02/30/96", "12/01", ""}) {
    EXPECT_FALSE(ParseShortDate(us, bad).has_value()) << bad;
  }
}

TEST(Paths, BuildingAndTakingApart) {
  EXPECT_EQ(WithTrailingSeparator("/a/b"), "/a/b/");
  EXPECT_EQ(WithTrailingSeparator("/a/b//"), "/a/b/");
  EXPECT_EQ(WithTrailingSeparator("/"), "/");
  // A closing slash is ignored when taking the name, while FolderOf keeps one on its result. The
  // two parts therefore join again without adding a separator.
  EXPECT_EQ(FileNameOf("/a/b/"), "b");
  EXPECT_EQ(FileNameOf("/"), "");
  EXPECT_EQ(FolderOf("/a/b"), "/a/");
  EXPECT_EQ(FolderOf("/a"), "/");
  EXPECT_EQ(FolderOf("b"), "");
  // Resolved as text only: x need not exist, and .. at the root stays at the root.
  EXPECT_EQ(MakeAbsolute("x/../y/./z", "/base"), "/base/y/z");
  EXPECT_EQ(MakeAbsolute("/abs/", "/base"), "/abs/");
  EXPECT_EQ(MakeAbsolute("../../..", "/a"), "/");
  // The backslash counts as a separator too, although POSIX allows it in names.
  EXPECT_TRUE(ContainsSeparator("C:\\DATA"));
  EXPECT_FALSE(ContainsSeparator("LIST.SNC"));
  // Exactly six characters must stand between the prefix and .tmp, and the leading dot is
  // required.
  EXPECT_TRUE(IsTempName(".quorvane-a1B2c3.tmp"));
  EXPECT_FALSE(IsTempName(".quorvane-toolong1.tmp"));
  EXPECT_FALSE(IsTempName("quorvane-a1B2c3.tmp"));
}

TEST(StartProgram, RunsWithAnArgumentListAndReportsMissingPrograms) {
  PosixPlatform platform;
  TempFolder dir;
  const std::string marker = dir / "it ran; rm -rf x";
  // The argument holds shell syntax: without a shell it arrives as one plain word.
  ASSERT_EQ(platform.StartProgram("/usr/bin/touch", {marker}, {}), kOk);
  // StartProgram does not wait for the program to finish, so the file is polled for up to 200 * 10
  // ms = 2 s.
  for (int i = 0; i < 200 && !Exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(Exists(marker));

  // A failed start must come back from the call itself, not be lost in the child process.
  EXPECT_EQ(platform.StartProgram(dir / "missing", {}, {}), ENOENT);
  const std::string not_executable = dir.Write("doc.txt", "x");
  EXPECT_EQ(platform.StartProgram(not_executable, {}, {}), EACCES);
}

TEST(StartProgram, OpenDocumentWithoutAnOpenerSaysSo) {
  TempFolder dir;
  ScopedEnv path("PATH", dir.Path().c_str());  // no xdg-open anywhere on it
  PosixPlatform platform;
  // ENOENT speaks of the opener here, since the document has just been written.
  EXPECT_EQ(platform.OpenDocument(dir.Write("a.txt", "x")), ENOENT);
}

TEST(ErrorTexts, AreShortEnglishTexts) {
  EXPECT_EQ(ErrorText(ENOSPC), "No space left on device");
  EXPECT_EQ(ErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(ErrorText(0), "Success");
  // A number without a known text is still shown, so the message keeps the cause.
  EXPECT_EQ(ErrorText(99999), "Error 99999");
}

}  // namespace
}  // namespace qv::platform
