#pragma once
// The tests' one temporary folder (TempFolder) with its paths as Qt text, for the suites that
// work with Qt's file names.
#include <QFile>
#include <QString>
#include <string>

#include "tests/support/TempFolder.h"

namespace kodrun::test {

class QtTempFolder {
  public:
    explicit QtTempFolder(const std::string& what = "window") : folder_(what) {}
    bool isValid() const { return true; }  // TempFolder throws when it cannot make the folder
    QString path() const { return QFile::decodeName(folder_.path().c_str()); }
    QString filePath(const QString& name) const { return path() + "/" + name; }
    const std::string& localPath() const { return folder_.path(); }

  private:
    TempFolder folder_;
};

}  // namespace kodrun::test
