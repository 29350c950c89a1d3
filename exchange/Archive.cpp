// Archives: the whole catalogue saved to, or loaded from, a folder of the user's choice that
// holds "Top.cds", "Obj.cds" and "Func.cds".
#include <QByteArray>
#include <QFile>
#include <QString>
#include <array>
#include <string>

#include "catalogue/CatalogueSets.h"
#include "engine/ClientDataSet.h"
#include "exchange/ExchangeRun.h"
#include "exchange/UserFolderDialog.h"
#include "ui/TForm1.h"
#include "util/FileUtils.h"
#include "util/SelectFolder.h"

namespace {

std::string DefaultArchiveFolder() {
    return ExeDir + "ARC" + kPathSep;
}

}  // namespace

void TForm1::SpeedButton3Click() {
    if (kodrun::ExchangeRun::InProgress(this)) {
        return;
    }
    if (!ClientDataSetTop->active() || !ClientDataSetObj->active() ||
        !ClientDataSetFunc->active()) {
        kodrun::User().showMessage(QStringLiteral(u"Не корректно открыты таблицы !"));
        return;
    }
    std::string Folder = DefaultArchiveFolder();
    if (!SelectFolder(Folder, kodrun::UserFolderDialog(this))) {
        return;
    }
    // Each set is saved whole, whatever its filter; the sets stay open and bound.
    ClientDataSetTop->SaveToFile(Folder + kodrun::kTopFile);
    ClientDataSetObj->SaveToFile(Folder + kodrun::kObjFile);
    ClientDataSetFunc->SaveToFile(Folder + kodrun::kFuncFile);
}

void TForm1::SpeedButton2Click() {
    if (kodrun::ExchangeRun::InProgress(this)) {
        return;
    }
    std::string Folder = DefaultArchiveFolder();
    if (!SelectFolder(Folder, kodrun::UserFolderDialog(this))) {
        return;
    }
    bool complete = true;
    for (const char* name : {kodrun::kTopFile, kodrun::kObjFile, kodrun::kFuncFile}) {
        const std::string path = Folder + name;
        if (!FileExists(path)) {
            kodrun::User().showMessage(QStringLiteral(u"Error! Не найден файл : ") +
                                       QFile::decodeName(QByteArray::fromStdString(path)));
            complete = false;
        }
    }
    if (!complete) {
        return;
    }
    // Loading closes each set first (a set bound to its working copy saves it then), reads the
    // archive file and opens the set again, still bound to its working copy: the archive
    // becomes the working copies when the sets are next closed.
    ClientDataSetTop->LoadFromFile(Folder + kodrun::kTopFile);
    ClientDataSetObj->LoadFromFile(Folder + kodrun::kObjFile);
    ClientDataSetFunc->LoadFromFile(Folder + kodrun::kFuncFile);
    // A set that was closed reopens unlinked: link the lists once all three are loaded.
    FilterGroupsByTopic();
}
