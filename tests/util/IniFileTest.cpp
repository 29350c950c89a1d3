#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/FaultInjectionEnv.h"
#include "tests/support/Cp1251Text.h"
#include "tests/support/TempDir.h"
#include "util/AtomicFile.h"
#include "util/Error.h"
#include "util/IniFile.h"

namespace {

namespace fs = std::filesystem;

class SettingsFile : public TempDirTest {
  protected:
    // File operations go through this while the test runs.
    kodrun::os::FaultInjectionEnv faults_;
    kodrun::os::ScopedDefaultEnv faultsInstalled_{faults_};

    void SetUp() override {
        TempDirTest::SetUp();
        ini_ = At("Dezezivav.ini");
    }
    void TearDown() override {
        faults_.failWritesAfterBytes(-1);
        TempDirTest::TearDown();
    }
    std::string Read(const std::string& section, const std::string& key,
                     const std::string& fallback = "<none>") {
        std::string out = "garbage";
        ReadIniString(ini_, section, key, fallback, out);
        return out;
    }
    std::string ini_;
};

TEST_F(SettingsFile, NewFileBytes) {
    // Blanks around the value are dropped before storing, and a section that does not exist yet is
    // created along with its key.
    WriteIniString(ini_, "CLIENT", "NetComp", "  server1 ");
    EXPECT_EQ(ReadBytes(ini_), "[CLIENT]\r\nNetComp=server1\r\n");
    WriteIniString(ini_, "ABOUTc", "Version", "1.01  (07.01.2003)");
    WriteIniString(ini_, "ABOUTc", "LastQuit", "");
    WriteIniString(ini_, "CLIENT", "Other", "x");  // new key at the end of its section
    EXPECT_EQ(ReadBytes(ini_),
              "[CLIENT]\r\nNetComp=server1\r\nOther=x\r\n"
              "[ABOUTc]\r\nVersion=1.01  (07.01.2003)\r\nLastQuit=\r\n");
    EXPECT_EQ(Read("CLIENT", "NetComp"), "server1");
    EXPECT_EQ(Read("ABOUTc", "LastQuit"), "");
    // The INI file is alone in the folder, so a write leaves no working file behind.
    EXPECT_EQ(Entries(), std::set<std::string>{"Dezezivav.ini"});
}

TEST_F(SettingsFile, ReplaceKeepsStoredSpellingAndEverythingElse) {
    // Line ends are mixed on purpose (LF, CRLF and a lone CR) to show that lines which are not
    // edited keep their own.
    const std::string before =
        "; written by hand\n"
        "[client]\n"
        "  netcomp = old  \n"
        "x=1\n"
        "\n"
        "[ABOUTc]\r\n"
        "About=a\r";
    WriteBytes(ini_, before);
    // Names match regardless of letter case. The line is rebuilt from the stored key and the new
    // value: "  netcomp = old  " becomes "netcomp=new", losing its blanks but keeping its LF.
    WriteIniString(ini_, "CLIENT", "NETCOMP", "new");
    // A new key goes after the last entry of its section, here x=1, and before the blank line that
    // separates the sections. It gets CRLF even among LF lines.
    WriteIniString(ini_, "Client", "Added", "2");
    // The lone CR already ends the About line, so the new line follows it directly without another
    // break.
    WriteIniString(ini_, "aboutC", "more", "3");
    EXPECT_EQ(ReadBytes(ini_),
              "; written by hand\n"
              "[client]\n"
              "netcomp=new\n"
              "x=1\n"
              "Added=2\r\n"
              "\n"
              "[ABOUTc]\r\n"
              "About=a\r"
              "more=3\r\n");
}

TEST_F(SettingsFile, AppendsAfterALastLineWithoutLineEnd) {
    // The last line has no end, so CRLF must be added before anything is appended. Otherwise the
    // new key would run into the value as "k=vn=1".
    WriteBytes(ini_, "[A]\r\nk=v");
    WriteIniString(ini_, "A", "n", "1");
    WriteIniString(ini_, "B", "m", "2");
    EXPECT_EQ(ReadBytes(ini_), "[A]\r\nk=v\r\nn=1\r\n[B]\r\nm=2\r\n");
    // The same holds when the unfinished last line is a section header.
    WriteBytes(ini_, "[A]");
    WriteIniString(ini_, "A", "n", "1");
    EXPECT_EQ(ReadBytes(ini_), "[A]\r\nn=1\r\n");
}

TEST_F(SettingsFile, Lookups) {
    // These are 3002 bytes with the quotes. The expected 2047 letters come out only if the quotes
    // are removed before the value is cut: cutting first would leave an opening quote without its
    // partner.
    const std::string quoted3000 = "\"" + std::string(3000, 'q') + "\"";
    // The rows fix the reading rules: blanks around names and values are dropped, one matching
    // pair of quotes is removed, the first of several equal sections or keys wins, and a value is
    // cut to 2047 bytes. Letter case is ignored for Latin letters only, so a Cyrillic section name
    // in capitals does not find the one stored in mixed case.
    const struct {
        std::string file, section, key, value;
    } cases[] = {
        {"[CLIENT]\r\nNetComp=srv\r\n", "client", "NETCOMP", "srv"},
        {"[ CLIENT ]\r\n   NetComp   =   two words   \r\n", "CLIENT", "NetComp", "two words"},
        {"[S]\r\nk=\"quoted \"\r\n", "S", "k", "quoted"},
        {"[S]\r\nk='a'\r\n", "S", "k", "a"},
        {"[S]\r\nk=\"a'\r\n", "S", "k", "\"a'"},  // quotes that do not match stay
        {"[S]\r\nk=\"\r\n", "S", "k", "\""},
        {"[S]\r\nk=\"\"a\"\"\r\n", "S", "k", "\"a\""},  // one pair only
        {"[S]\r\nk=a ; not a comment\r\n", "S", "k", "a ; not a comment"},
        {"[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
        {"[S]\rk=cr\r", "S", "k", "cr"},
        {"[S]\nk=lf", "S", "k", "lf"},
        {"[S]\n\r\nj=1\rk=mixed\r\n", "S", "k", "mixed"},
        {"\xEF\xBB\xBF[S]\r\nk=bom\r\n", "S", "k", "bom"},
        {"[S]\r\nk=first\r\nK=second\r\n", "S", "k", "first"},
        {"[S]\r\nk=1\r\n[s]\r\nk=2\r\nj=3\r\n", "S", "j", "<none>"},  // first section counts
        {"[T]\r\nk=other\r\n[S]\r\nj=1\r\n", "S", "k", "<none>"},
        {"k=outside\r\n[S]\r\n", "S", "k", "<none>"},
        {"[S]\r\nk\r\n", "S", "k", "<none>"},  // a line without '=' is no entry
        {Cp1251("[Клиент]\r\nИмя=сервер\r\n"), Cp1251("Клиент"), Cp1251("Имя"), Cp1251("сервер")},
        {Cp1251("[Клиент]\r\nИмя=сервер\r\n"), Cp1251("КЛИЕНТ"), Cp1251("Имя"), "<none>"},
        {"[S]\r\nk=" + std::string(3000, 'v') + "\r\n", "S", "k", std::string(2047, 'v')},
        {"[S]\r\nk=" + quoted3000 + "\r\n", "S", "k", std::string(2047, 'q')},
    };
    for (const auto& c : cases) {
        WriteBytes(ini_, c.file);
        EXPECT_EQ(Read(c.section, c.key), c.value) << c.file;
    }
}

TEST_F(SettingsFile, DefaultWhenNothingIsStored) {
    // The default goes through the same trimming and the same limit of 2047 bytes as a stored
    // value.
    EXPECT_EQ(Read("CLIENT", "NetComp", "  fallback  "), "fallback");
    EXPECT_EQ(Read("CLIENT", "NetComp", ""), "");
    EXPECT_EQ(Read("CLIENT", "NetComp", std::string(3000, 'd')), std::string(2047, 'd'));
    EXPECT_FALSE(fs::exists(ini_));  // reading never creates the file

    // A folder under the file's name and a path that leads through a plain file both give the
    // default, so a reader cannot tell an unreadable file from a missing entry.
    fs::create_directory(At("folder.ini"));
    std::string out;
    ReadIniString(At("folder.ini"), "S", "k", "dflt", out);
    EXPECT_EQ(out, "dflt");
    WriteBytes(At("plain"), "");
    ReadIniString(At("plain/Dezezivav.ini"), "S", "k", "dflt", out);
    EXPECT_EQ(out, "dflt");
}

TEST_F(SettingsFile, LineBreaksInAValueBecomeBlanks) {
    // Each CR and each LF turns into one blank, so the CRLF after "one" leaves two and the later
    // LF leaves one. Stored as they are, the breaks would start a new section inside the file.
    WriteIniString(ini_, "S", "k", "one\r\n[Injected]\nx=1");
    EXPECT_EQ(ReadBytes(ini_), "[S]\r\nk=one  [Injected] x=1\r\n");
    EXPECT_EQ(Read("Injected", "x"), "<none>");
    // A break at either end is trimmed like a blank: nothing but the value is stored.
    WriteIniString(ini_, "S", "k", "\ntail\r\n");
    EXPECT_EQ(ReadBytes(ini_), "[S]\r\nk=tail\r\n");
    EXPECT_EQ(Read("S", "k"), "tail");
}

TEST_F(SettingsFile, CyrillicBytesAreStoredAsGiven) {
    const std::string about = Cp1251("Клиент для сервера приложений Vizivozez.exe");
    WriteIniString(ini_, "ABOUTc", "About", about);
    // The CP1251 bytes go to disk without conversion to another encoding, so the file can be
    // compared with the same byte string that was passed in.
    EXPECT_EQ(ReadBytes(ini_), "[ABOUTc]\r\nAbout=" + about + "\r\n");
    EXPECT_EQ(Read("ABOUTc", "About"), about);
}

TEST_F(SettingsFile, RefusedWriteRaises) {
    WriteBytes(At("plain"), "");
    const std::string name = At("plain/Dezezivav.ini");  // ENOTDIR, refused even for root
    try {
        WriteIniString(name, "CLIENT", "NetComp", "srv");
        // Reaching this line means that the write returned normally, which the catch block alone
        // would not notice.
        ADD_FAILURE() << "no error";
    } catch (const kodrun::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + name);
    }

    // A folder of that name is refused as well, and it must not be replaced by a file.
    fs::create_directory(At("folder.ini"));
    EXPECT_THROW(WriteIniString(At("folder.ini"), "S", "k", "v"), kodrun::Error);
    EXPECT_TRUE(fs::is_directory(At("folder.ini")));
}

TEST_F(SettingsFile, OnlyARegularFileIsWrittenAndALinkIsFollowed) {
    // A link to the settings file is followed and stays a link; the file keeps its mode.
    fs::create_directory(At("real"));
    WriteBytes(At("real/Dezezivav.ini"), "[CLIENT]\r\nNetComp=old\r\n");
    fs::permissions(At("real/Dezezivav.ini"), fs::perms(0600));
    fs::create_symlink("real/Dezezivav.ini", At("Dezezivav.ini"));
    WriteIniString(At("Dezezivav.ini"), "CLIENT", "NetComp", "new");
    EXPECT_TRUE(fs::is_symlink(At("Dezezivav.ini")));
    EXPECT_EQ(ReadBytes(At("real/Dezezivav.ini")), "[CLIENT]\r\nNetComp=new\r\n");
    EXPECT_EQ(fs::status(At("real/Dezezivav.ini")).permissions(), fs::perms(0600));

    // A dangling link gets the file it names.
    fs::create_symlink("named.ini", At("dangling.ini"));
    WriteIniString(At("dangling.ini"), "CLIENT", "NetComp", "srv");
    EXPECT_TRUE(fs::is_symlink(At("dangling.ini")));
    EXPECT_EQ(ReadBytes(At("named.ini")), "[CLIENT]\r\nNetComp=srv\r\n");

    // Anything else is refused and stays what it is: a FIFO (with a reader or not), a device.
    ASSERT_EQ(::mkfifo(At("fifo.ini").c_str(), 0644), 0);
    const int reader = ::open(At("fifo.ini").c_str(), O_RDONLY | O_NONBLOCK);
    std::vector<std::string> refused = {At("fifo.ini")};
    if (::mknod(At("null.ini").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        refused.push_back(At("null.ini"));
    for (const std::string& name : refused) {
        try {
            WriteIniString(name, "CLIENT", "NetComp", "srv");
            ADD_FAILURE() << "no error for " << name;
        } catch (const kodrun::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + name);
        }
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(name))) << name;
    }
    char byte;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the FIFO's reader";
    ::close(reader);
}

TEST_F(SettingsFile, FailedRewriteKeepsTheOldFile) {
    WriteIniString(ini_, "CLIENT", "NetComp", "old");
    faults_.failWritesAfterBytes(5);
    try {
        WriteIniString(ini_, "CLIENT", "NetComp", "new");
        ADD_FAILURE() << "no error";
    } catch (const kodrun::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + ini_);
    }
    faults_.failWritesAfterBytes(-1);
    EXPECT_EQ(ReadBytes(ini_), "[CLIENT]\r\nNetComp=old\r\n");
    EXPECT_EQ(Entries(), std::set<std::string>{"Dezezivav.ini"});
}

TEST_F(SettingsFile, CheckedWriteProbesFirst) {
    WriteIniStringChecked(ini_, "CLIENT", "NetComp", " srv ");
    EXPECT_EQ(ReadBytes(ini_), "[CLIENT]\r\nNetComp=srv\r\n");
    EXPECT_EQ(Entries(), std::set<std::string>{"Dezezivav.ini"});  // no probe left

    // A folder that cannot be written: the value is dropped without an error.
    WriteBytes(At("plain"), "");
    EXPECT_NO_THROW(WriteIniStringChecked(At("plain/Dezezivav.ini"), "CLIENT", "NetComp", "x"));

    // The probe succeeds but the write is refused: the error reaches the caller.
    faults_.failWritesAfterBytes(0);
    EXPECT_THROW(WriteIniStringChecked(ini_, "CLIENT", "NetComp", "other"), kodrun::Error);
}

TEST(IniFile, EditsInMemory) {
    kodrun::IniFile ini;
    EXPECT_TRUE(ini.setValue("S", "k", "v"));
    // Section and key differ in letter case only and the value is equal, so the result is false
    // and the bytes keep the first spelling.
    EXPECT_FALSE(ini.setValue("s", "K", "v"));  // the same value: nothing changes
    EXPECT_EQ(ini.bytes(), "[S]\r\nk=v\r\n");
    EXPECT_EQ(ini.value("S", "k"), std::optional<std::string>("v"));
    EXPECT_EQ(ini.value("S", "missing"), std::nullopt);

    // The content is a UTF-8 byte order mark and nothing else. It must stay in front of the new
    // section and must not count as an unfinished line that needs a CRLF after it.
    kodrun::IniFile bomOnly("\xEF\xBB\xBF");
    bomOnly.setValue("S", "k", "v");
    EXPECT_EQ(bomOnly.bytes(), "\xEF\xBB\xBF[S]\r\nk=v\r\n");
}

}  // namespace
