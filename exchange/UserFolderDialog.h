#pragma once
// The folder dialog of the installed user seam, in the form SelectFolder takes: folders go
// in and out as file-system bytes (UTF-8 on Linux).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>
#include <string>

#include "exchange/UserSeam.h"
#include "util/SelectFolder.h"

namespace kodrun {

inline FolderDialog UserFolderDialog(QWidget* parent) {
    return [parent](const std::string& startFolder) -> std::optional<std::string> {
        const std::optional<QString> chosen =
            User().selectFolder(parent, QFile::decodeName(QByteArray::fromStdString(startFolder)));
        if (!chosen) {
            return std::nullopt;
        }
        return QFile::encodeName(*chosen).toStdString();
    };
}

}  // namespace kodrun
