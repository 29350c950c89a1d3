#include "exchange/UserSeam.h"

#include <cstdio>
#include <exception>
#include <optional>

#include <QFile>

#include "exchange/UserText.h"
#include "os/Platform.h"
#include "os/ProgramFileName.h"
#include "util/Error.h"

namespace kodrun {

namespace {

UserSeam* g_installed = nullptr;
UserSeam* g_default = nullptr;
std::optional<QString> g_title;
int g_runningHandlers = 0;

// Before the program has named its seam: boxes go to stderr, dialogs are cancelled.
class StderrUserSeam : public UserSeam {
  public:
    void showMessage(const QString& text) override { Print(text); }
    void showError(const QString& text) override { Print(text); }
    std::optional<QString> saveFileName(QWidget*, const SaveDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<QString> selectFolder(QWidget*, const QString&) override { return std::nullopt; }
    void setClipboardText(const QString&) override {}
    void processMessages() override {}
    void setWaitCursor(bool) override {}
    void dismissOpenBoxes() override {}

  private:
    static void Print(const QString& text) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
};

UserSeam& DefaultSeam() {
    static StderrUserSeam fallback;
    return g_default ? *g_default : fallback;
}

// The text of an error that is not one of ours: the standard library and the libraries we
// use speak UTF-8 (mostly ASCII); anything else is taken as CP1251 like our own texts.
QString ForeignErrorText(const char* what) {
    QString text = QString::fromUtf8(what);
    if (text.contains(QChar::ReplacementCharacter)) {
        text = FromCp1251(what);
    }
    return text;
}

struct HandlerDepth {
    HandlerDepth() { ++g_runningHandlers; }
    ~HandlerDepth() { --g_runningHandlers; }
    HandlerDepth(const HandlerDepth&) = delete;
    HandlerDepth& operator=(const HandlerDepth&) = delete;
};

}  // namespace

UserSeam& User() {
    return g_installed ? *g_installed : DefaultSeam();
}

void InstallUserSeam(UserSeam* seam) {
    g_installed = seam;
}

void SetDefaultUserSeam(UserSeam* seam) {
    g_default = seam;
}

QString DefaultTitleFromProgramName(const QString& programFileName) {
    QString name = programFileName;
    const qsizetype slash = name.lastIndexOf(u'/');
    if (slash >= 0) {
        name = name.mid(slash + 1);
    }
    if constexpr (os::kBackslashSeparates) {
        const qsizetype backslash = name.lastIndexOf(u'\\');
        if (backslash >= 0) {
            name = name.mid(backslash + 1);
        }
    }
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.isEmpty()) {
        return name;
    }
    // The first character as it is, every later letter in lower case.
    const qsizetype firstLength = name.front().isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(firstLength) + name.mid(firstLength).toLower();
}

QString ApplicationTitle() {
    if (g_title) {
        return *g_title;
    }
    return DefaultTitleFromProgramName(QFile::decodeName(ProgramFileNameBytes().c_str()));
}

void SetApplicationTitle(const QString& title) {
    if (title.isNull()) {
        g_title.reset();  // back to the default title
    } else {
        g_title = title;
    }
}

QString WithFullStop(const QString& text) {
    if (!text.isEmpty() && text.back().unicode() > u'.') {
        return text + u'.';
    }
    return text;
}

int RunningHandlers() {
    return g_runningHandlers;
}

bool RunGuarded(const std::function<void()>& handler) {
    HandlerDepth depth;  // the error display below still counts as part of the handler
    QString text;
    try {
        handler();
        return true;
    } catch (const Error& error) {
        text = FromErrorBytes(error.what());
    } catch (const std::exception& error) {
        text = ForeignErrorText(error.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    try {
        User().showError(WithFullStop(text));
    } catch (...) {
        // The display itself failed (out of memory, no screen): the text must not be lost.
        std::fprintf(stderr, "%s\n", WithFullStop(text).toLocal8Bit().constData());
    }
    return false;
}

}  // namespace kodrun
