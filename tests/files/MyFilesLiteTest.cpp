/*
 * Checks how path texts are resolved, split and renamed, and how files, folders and links are
 * recognised and removed. The text tests name the path flavour in their calls, so the Windows and
 * the POSIX rules are both tested on either platform; their tables mostly run through a shared
 * helper that takes the flavour once for all rows. The file system tests work on real entries in a
 * temporary folder of their own and are compiled only outside Windows, as they need FIFOs, device
 * nodes and a child process. They share no state and can run in any order.
 */
#include "files/MyFilesLite.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace velkorin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// ---- path texts ----------------------------------------------------------------------------

struct ResolveCase {
  // One call of ResolvePath: the name, the three switches in the order of its parameters, and the
  // expected path.
  std::string name;
  // With leadingDot a single dot glued to a name is dropped, so ".in.csv" becomes "in.csv" under
  // the base; without it the dot stays part of the name. The flag absolute puts names without a
  // root of their own under the base. The flag trailing ends the result with a separator unless it
  // has one or is empty.
  bool leadingDot, absolute, trailing;
  std::string expected;
};

// Runs all rows against one base. The switches are printed with the name because many rows differ
// only in them.
void CheckResolve(std::string_view base, const std::vector<ResolveCase>& cases,
                  PathFlavour flavour) {
  for (const auto& c : cases) {
    EXPECT_EQ(ResolvePath(base, c.name, c.leadingDot, c.absolute, c.trailing, flavour),
              c.expected)
        << '"' << c.name << "\" leadingDot " << c.leadingDot << " absolute " << c.absolute
        << " trailing " << c.trailing;
  }
}

// A colon or a doubled backslash anywhere keeps a name from going under the base, so even
// "data\\in.csv" stays relative, while a single leading backslash does not. Each pair of
// backslashes then becomes one, in a single pass: three leave two, and four leave two as well. A
// ".." is kept as written, not resolved, and a forward slash is an ordinary character.
TEST(MyFilesLiteTest, ResolvePathWindows) {
  const bool T = true;
  const bool F = false;
  CheckResolve("C:\\prog\\",
               {
                   {"in.csv", T, T, F, "C:\\prog\\in.csv"},
                   {"in.csv", F, T, F, "C:\\prog\\in.csv"},
                   {".\\in.csv", T, T, F, "C:\\prog\\in.csv"},
                   {".\\in.csv", F, T, F, "C:\\prog\\in.csv"},
                   {".in.csv", T, T, F, "C:\\prog\\in.csv"},
                   {".in.csv", F, T, F, "C:\\prog\\.in.csv"},
                   {"..\\data\\in.csv", T, T, F, "C:\\prog\\..\\data\\in.csv"},
                   {"..\\data\\in.csv", F, T, F, "C:\\prog\\..\\data\\in.csv"},
                   {"..in.csv", T, T, F, "C:\\prog\\..in.csv"},
                   {".", T, T, F, "C:\\prog\\."},
                   {".", F, T, F, "C:\\prog\\."},
                   {".\\", T, T, F, "C:\\prog\\"},
                   {"C:\\data\\in.csv", T, T, F, "C:\\data\\in.csv"},
                   {"D:in.csv", T, T, F, "D:in.csv"},
                   {"\\data\\in.csv", T, T, F, "C:\\prog\\data\\in.csv"},
                   {"data\\\\in.csv", T, T, F, "data\\in.csv"},
                   {"\\\\server\\share\\in.csv", T, T, F, "\\server\\share\\in.csv"},
                   {"C:\\data\\\\\\in.csv", T, T, F, "C:\\data\\\\in.csv"},
                   {"C:\\data\\\\\\\\in.csv", T, T, F, "C:\\data\\\\in.csv"},
                   {"/data/in.csv", T, T, F, "C:\\prog\\/data/in.csv"},
                   {"", T, T, T, ""},
                   {"", F, F, F, ""},
                   {"", T, F, T, ""},
                   // Absolute flag off: only a leading dot puts the name under the base.
                   {"in.csv", T, F, F, "in.csv"},
                   {"data\\\\in.csv", T, F, F, "data\\in.csv"},
                   {".\\in.csv", T, F, F, "C:\\prog\\in.csv"},
                   {".x", F, F, F, "C:\\prog\\.x"},
                   // Trailing backslash.
                   {"C:\\data", T, T, T, "C:\\data\\"},
                   {"C:\\data\\", T, T, T, "C:\\data\\"},
                   {"data", F, F, T, "data\\"},
               },
               PathFlavour::Windows);
  // A base without its backslash gets one.
  EXPECT_EQ(ResolvePath("C:\\prog", "in.csv", true, true, false, PathFlavour::Windows),
            "C:\\prog\\in.csv");
  // An empty base adds no separator either. With one, the relative name would become "\in.csv" and
  // point to the root of the drive.
  EXPECT_EQ(ResolvePath("", ".\\in.csv", true, true, false, PathFlavour::Windows), "in.csv");
}

// Here only a leading slash gives a name its own root. A doubled one further in does not, so
// "data//in.csv" goes under the base, unlike its Windows counterpart. Pairs are reduced as on
// Windows: "/data///in.csv" keeps two of its three slashes. In ".\in.csv" the dot is not followed
// by a separator of this flavour, so with leadingDot off both characters stay in the name.
TEST(MyFilesLiteTest, ResolvePathPosix) {
  const bool T = true;
  const bool F = false;
  CheckResolve("/opt/prog/",
               {
                   {"in.csv", T, T, F, "/opt/prog/in.csv"},
                   {"in.csv", F, T, F, "/opt/prog/in.csv"},
                   {"./in.csv", T, T, F, "/opt/prog/in.csv"},
                   {"./in.csv", F, T, F, "/opt/prog/in.csv"},
                   {".in.csv", T, T, F, "/opt/prog/in.csv"},
                   {".in.csv", F, T, F, "/opt/prog/.in.csv"},
                   {"../data/in.csv", T, T, F, "/opt/prog/../data/in.csv"},
                   {"../data/in.csv", F, T, F, "/opt/prog/../data/in.csv"},
                   {".", T, T, F, "/opt/prog/."},
                   {".", F, T, F, "/opt/prog/."},
                   {"./", T, T, F, "/opt/prog/"},
                   // A rooted name stays; the colon and the backslash mean nothing here.
                   {"/data/in.csv", T, T, F, "/data/in.csv"},
                   {"D:in.csv", T, T, F, "/opt/prog/D:in.csv"},
                   {"C:\\data\\in.csv", T, T, F, "/opt/prog/C:\\data\\in.csv"},
                   {".\\in.csv", F, T, F, "/opt/prog/.\\in.csv"},
                   // Doubled separators: reduced, and only a leading one roots the name.
                   {"data//in.csv", T, T, F, "/opt/prog/data/in.csv"},
                   {"//server/share/in.csv", T, T, F, "/server/share/in.csv"},
                   {"/data///in.csv", T, T, F, "/data//in.csv"},
                   {"/data////in.csv", T, T, F, "/data//in.csv"},
                   {"", T, T, T, ""},
                   {"", F, F, F, ""},
                   // Absolute flag off.
                   {"in.csv", T, F, F, "in.csv"},
                   {"data//in.csv", T, F, F, "data/in.csv"},
                   {"./in.csv", T, F, F, "/opt/prog/in.csv"},
                   // Trailing separator.
                   {"/data", T, T, T, "/data/"},
                   {"/data/", T, T, T, "/data/"},
                   {"data", F, F, T, "data/"},
               },
               PathFlavour::Posix);
  // The slash missing from the base is added, or the result would be "/opt/progin.csv".
  EXPECT_EQ(ResolvePath("/opt/prog", "in.csv", true, true, false, PathFlavour::Posix),
            "/opt/prog/in.csv");
}

// An empty path stays empty, since a separator alone would turn "here" into the root. Only the
// separator of the flavour counts as already present: "a/" still gets a backslash on Windows, and
// "a\" a slash on POSIX.
TEST(MyFilesLiteTest, IncludeBackslash) {
  EXPECT_EQ(IncludeBackslash("", PathFlavour::Windows), "");
  EXPECT_EQ(IncludeBackslash("C:", PathFlavour::Windows), "C:\\");
  EXPECT_EQ(IncludeBackslash("C:\\a", PathFlavour::Windows), "C:\\a\\");
  EXPECT_EQ(IncludeBackslash("C:\\a\\", PathFlavour::Windows), "C:\\a\\");
  EXPECT_EQ(IncludeBackslash("a/", PathFlavour::Windows), "a/\\");
  EXPECT_EQ(IncludeBackslash("", PathFlavour::Posix), "");
  EXPECT_EQ(IncludeBackslash("/", PathFlavour::Posix), "/");
  EXPECT_EQ(IncludeBackslash("/a", PathFlavour::Posix), "/a/");
  EXPECT_EQ(IncludeBackslash("a\\", PathFlavour::Posix), "a\\/");
  EXPECT_EQ(PathSeparator(PathFlavour::Windows), '\\');
  EXPECT_EQ(PathSeparator(PathFlavour::Posix), '/');
#ifdef _WIN32
  // Without an argument the flavour is that of the platform the test was built for, so the
  // expected value depends on the build.
  EXPECT_EQ(PathSeparator(), '\\');
#else
  EXPECT_EQ(PathSeparator(), '/');
#endif
}

// In every row path and file put together give the name again, so nothing is lost in the split.
// The extension is the end of the file part and includes its dot.
struct PartsCase {
  std::string name, path, file, ext;
};

// Each part is taken from the full name, not from the result of another call. The extension must
// therefore find the end of the folder itself: "C:\x.csv\file" has none, although its folder
// contains a dot.
void CheckParts(const std::vector<PartsCase>& cases, PathFlavour flavour) {
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.name, flavour), c.path) << c.name;
    EXPECT_EQ(ExtractFileName(c.name, flavour), c.file) << c.name;
    EXPECT_EQ(ExtractFileExt(c.name, flavour), c.ext) << c.name;
  }
}

// The path ends after the last backslash or colon, whichever comes later, and keeps that
// character: "C:a.b:c" splits into "C:a.b:" and "c". The extension starts at the last dot, so
// ".hidden" is all extension and "name." has just the dot.
TEST(MyFilesLiteTest, FileNamePartsWindows) {
  CheckParts(
      {
          {"C:\\data\\in.csv", "C:\\data\\", "in.csv", ".csv"},
          {"D:in.csv", "D:", "in.csv", ".csv"},
          {"in.csv", "", "in.csv", ".csv"},
          {"C:\\x.csv\\file", "C:\\x.csv\\", "file", ""},
          {"C:\\data\\", "C:\\data\\", "", ""},
          {"a.tar.gz", "", "a.tar.gz", ".gz"},
          {"C:a.b:c", "C:a.b:", "c", ""},
          {"dir\\.hidden", "dir\\", ".hidden", ".hidden"},
          {"name.", "", "name.", "."},
          {"/usr/x.csv", "", "/usr/x.csv", ".csv"},
          {"", "", "", ""},
      },
      PathFlavour::Windows);
}

// Only the slash separates here. Colon and backslash belong to the file name, so the last dot in
// "a.b\c" starts the extension ".b\c".
TEST(MyFilesLiteTest, FileNamePartsPosix) {
  CheckParts(
      {
          {"/opt/data/in.csv", "/opt/data/", "in.csv", ".csv"},
          {"x.csv/file", "x.csv/", "file", ""},
          {"/", "/", "", ""},
          {"C:in.csv", "", "C:in.csv", ".csv"},
          {"a\\b.c", "", "a\\b.c", ".c"},
          {"a.b\\c", "", "a.b\\c", ".b\\c"},
          {"in", "", "in", ""},
          {"", "", "", ""},
      },
      PathFlavour::Posix);
}

// The new extension is given with its dot and replaces the text from the last dot of the file
// part, or is appended when there is none. An empty one only removes: "in.csv" becomes "in", while
// "x.csv/file" stays whole because its dot belongs to the folder.
TEST(MyFilesLiteTest, ChangeFileExt) {
  struct Case {
    std::string name, ext, expected;
    PathFlavour flavour;
  };
  const Case cases[] = {
      {"C:\\data\\in.csv", ".dbf", "C:\\data\\in.dbf", PathFlavour::Windows},
      {"C:\\x.csv\\file", ".dbf", "C:\\x.csv\\file.dbf", PathFlavour::Windows},
      {"D:in", ".dbf", "D:in.dbf", PathFlavour::Windows},
      {"a.tar.gz", ".zip", "a.tar.zip", PathFlavour::Windows},
      {"in.csv", "", "in", PathFlavour::Windows},
      {"/opt/in.csv", ".dbf", "/opt/in.dbf", PathFlavour::Posix},
      {"x.csv/file", ".dbf", "x.csv/file.dbf", PathFlavour::Posix},
      {"x.csv/file", "", "x.csv/file", PathFlavour::Posix},
      {"in", ".csv", "in.csv", PathFlavour::Posix},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChangeFileExt(c.name, c.ext, c.flavour), c.expected) << c.name << " " << c.ext;
}

// The extension becomes "dbt", each letter in the case of the one it replaces, which matters where
// file names are case-sensitive. A place without a letter follows the letter before it, and lower
// case is the start. For "out.D1x" the D gives D, the digit follows it and gives B, and the x
// gives t: "out.DBt". The case of the name itself does not count, so "OUT" becomes "OUT.dbt".
TEST(MyFilesLiteTest, MemoFileNameBesideTheDbf) {
  struct Case {
    std::string dbf, memo;
    PathFlavour flavour;
  };
  const Case cases[] = {
      {"out.dbf", "out.dbt", PathFlavour::Posix},
      {"OUT.DBF", "OUT.DBT", PathFlavour::Posix},
      {"Out.Dbf", "Out.Dbt", PathFlavour::Posix},
      {"out.dBF", "out.dBT", PathFlavour::Posix},
      {"OUT.Db", "OUT.Dbt", PathFlavour::Posix},   // no third letter: the second's case
      {"out.D", "out.DBT", PathFlavour::Posix},
      {"out.D1x", "out.DBt", PathFlavour::Posix},  // the digit: the letter before it
      {"out.123", "out.dbt", PathFlavour::Posix},  // no letter: lower case
      {"out.", "out.dbt", PathFlavour::Posix},
      {"out", "out.dbt", PathFlavour::Posix},
      {"OUT", "OUT.dbt", PathFlavour::Posix},
      {"/data/t.x/out.tbl", "/data/t.x/out.dbt", PathFlavour::Posix},
      {"/data/T.X/OUT", "/data/T.X/OUT.dbt", PathFlavour::Posix},
      {"a.tar.DBF", "a.tar.DBT", PathFlavour::Posix},
      {"C:\\DATA\\OUT.DBF", "C:\\DATA\\OUT.DBT", PathFlavour::Windows},
      {"C:\\x.dbf\\OUT", "C:\\x.dbf\\OUT.dbt", PathFlavour::Windows},
      {"D:out", "D:out.dbt", PathFlavour::Windows},
  };
  for (const auto& c : cases) EXPECT_EQ(MemoFileName(c.dbf, c.flavour), c.memo) << c.dbf;
}

// ---- file system ---------------------------------------------------------------------------
#ifndef _WIN32  // links, FIFOs, devices and modes; tests/windows has the Windows side

TEST(MyFilesLiteTest, IsDirectoryAndFileExists) {
  // Sets up one entry of each kind and asks both questions about it. The two are not opposites: a
  // FIFO, a device, a missing name and an empty one are neither a folder nor a file.
  TempDir dir;
  const std::string file = dir.File("in.csv");
  WriteFile(file, "a,b\n");
  const std::string sub = dir.File("sub");
  fs::create_directory(sub);
  const std::string fileLink = dir.File("file-link");
  fs::create_symlink(file, fileLink);
  const std::string dirLink = dir.File("dir-link");
  fs::create_directory_symlink(sub, dirLink);
  const std::string fifo = dir.File("fifo");
  // Both functions must answer without opening the entry, since opening a FIFO for reading would
  // wait until something writes to it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = dir.File("missing");
  // A dangling link counts as a file: it is to be replaced, not written through.
  const std::string danglingLink = dir.File("dangling-link");
  // Creating a link does not look at its target, so it can point to a name that was never created.
  fs::create_symlink(missing, danglingLink);

  EXPECT_TRUE(IsDirectory(dir.Path().string()));
  EXPECT_TRUE(IsDirectory(sub));
  EXPECT_TRUE(IsDirectory(dirLink));
  EXPECT_FALSE(IsDirectory(file));
  EXPECT_FALSE(IsDirectory(fileLink));
  EXPECT_FALSE(IsDirectory(fifo));
  EXPECT_FALSE(IsDirectory(missing));
  EXPECT_FALSE(IsDirectory(danglingLink));
  EXPECT_FALSE(IsDirectory(""));
  // A path that goes on below a regular file cannot be looked up; the answer is false, not an
  // error.
  EXPECT_FALSE(IsDirectory(file + "/x"));

  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(fileLink));
  EXPECT_TRUE(FileExists(danglingLink));
  EXPECT_FALSE(FileExists(sub));
  EXPECT_FALSE(FileExists(dirLink));  // a link to a directory is a directory
  EXPECT_FALSE(FileExists(fifo));
  EXPECT_FALSE(FileExists(missing));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists("/dev/null"));
}

// Covers plain files, links and folders. The texts written to the targets prove that removing a
// link neither deleted nor emptied what it points to.
TEST(MyFilesLiteTest, RemoveFile) {
  TempDir dir;
  const std::string file = dir.File("out.dbf");
  WriteFile(file, "x");
  EXPECT_TRUE(RemoveFile(file, true, false));
  EXPECT_FALSE(fs::exists(file));
  // The file is already gone, and a second removal reports false: true means that something was
  // there and was removed.
  EXPECT_FALSE(RemoveFile(file, true, false));

  // With recycle there is no bin to go to: the file is simply removed.
  WriteFile(file, "x");
  EXPECT_TRUE(RemoveFile(file, false, true));
  EXPECT_FALSE(fs::exists(file));

  // A link goes, its target stays; also for a link to a directory.
  const std::string target = dir.File("target");
  WriteFile(target, "keep");
  const std::string link = dir.File("link");
  fs::create_symlink(target, link);
  EXPECT_TRUE(RemoveFile(link, true, false));
  // is_symlink looks at the link itself, while exists would follow it and still find the target.
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(test::ReadFile(target), "keep");

  const std::string sub = dir.File("sub");
  fs::create_directory(sub);
  // A removal that followed the link and cleared the folder would take this file with it.
  WriteFile(dir.File("sub/inner"), "keep");
  const std::string dirLink = dir.File("dir-link");
  fs::create_directory_symlink(sub, dirLink);
  EXPECT_TRUE(RemoveFile(dirLink, true, false));
  EXPECT_FALSE(fs::is_symlink(dirLink));
  EXPECT_EQ(test::ReadFile(dir.File("sub/inner")), "keep");

  // A directory goes with its contents.
  EXPECT_TRUE(RemoveFile(sub, true, false));
  EXPECT_FALSE(fs::exists(sub));
}

// POSIX lets a user delete a read-only file from a folder he may write to, so RemoveFile has to
// respect the permission of the file itself. Root is not held back by permissions, so the check
// runs in a child that has become an ordinary user, and its exit code carries the result back.
TEST(MyFilesLiteTest, RemoveFileKeepsAFileTheUserMayNotWrite) {
  TempDir dir;
  const std::string file = dir.File("out.dbf");
  WriteFile(file, "x");
  // Readable for all and writable for nobody, not even for the owner.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string link = dir.File("link");
  fs::create_symlink(file, link);
  // This has to come before the fork, while the rights to hand the folder over are still there.
  // The child needs to write to the folder to remove the link.
  test::GiveToOrdinaryUser(dir.Path());
  // As the ordinary user, in a child: the user's own read-only file stays, a link to it goes.
  enum { kKept = 0, kRemoved = 1, kLinkKept = 2, kStillRoot = 3 };
  // Only the child changes its user, so the test process keeps its rights for the tests that
  // follow.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child must leave through _exit on every path. Returning would run the destructor of dir
    // and the rest of the test program a second time, in a copy of the process.
    if (!test::BecomeOrdinaryUser()) _exit(kStillRoot);
    // The file is tried first and by its own name. If it goes, the child stops here, so kKept
    // below stands for both results: the file stayed and the link went.
    if (RemoveFile(file, true, false)) _exit(kRemoved);
    _exit(RemoveFile(link, true, false) ? kKept : kLinkKept);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  // The exit code means something only if the child ended by itself and was not killed by a
  // signal.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kStillRoot)
    GTEST_SKIP() << "*** NOT TESTED: running as root, and root could not become nobody ***";
  EXPECT_EQ(kKept, WEXITSTATUS(status));
  // The parent looks at the disk as well, so the result does not rest on the return values of
  // RemoveFile alone.
  EXPECT_EQ(test::ReadFile(file), "x");
  EXPECT_FALSE(fs::is_symlink(link));
}

// The reverse case: the file itself may be written, but deleting an entry needs write permission
// on its folder. RemoveFile must report that failure as false.
TEST(MyFilesLiteTest, RemoveFileInReadOnlyFolderFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root may remove files from a read-only folder";
  TempDir dir;
  const std::string sub = dir.File("ro");
  fs::create_directory(sub);
  const std::string file = dir.File("ro/out.dbf");
  WriteFile(file, "x");
  // The execute permission stays, because without it the check below could not reach the file at
  // all.
  fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(RemoveFile(file, true, false));
  EXPECT_TRUE(fs::exists(file));
  // Gives the folder its rights back so that it can be emptied and removed. The checks above are
  // EXPECT, not ASSERT, so this line is reached even when they fail.
  fs::permissions(sub, fs::perms::owner_all);
}

// A device must survive with recycle off and on, even where the user has every right to delete it.
TEST(MyFilesLiteTest, RemoveFileNeverRemovesADevice) {
  TempDir dir;
  std::string device = dir.File("null");
  // A device made in the test's own folder is a stronger check than /dev/null: nothing but the
  // rule in RemoveFile prevents its removal. Making one usually takes root.
  if (mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
    // Without the right to make a device, /dev/null serves: it could not be removed anyway
    // by one who lacks that right.
    if (geteuid() == 0) GTEST_SKIP() << "cannot make a device node";
    device = "/dev/null";
  }
  EXPECT_FALSE(RemoveFile(device, true, false));
  EXPECT_FALSE(RemoveFile(device, true, true));
  // Asks for the kind and not just for existence, so a device replaced by a regular file would
  // fail too.
  EXPECT_TRUE(fs::is_character_file(device));
}

#endif

}  // namespace
}  // namespace velkorin
