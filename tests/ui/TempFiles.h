#pragma once
// A fresh folder for a widget test and byte-exact reading and writing of files in it.

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/FileNameText.h"

namespace orvenda::test {

class TempFiles {
  public:
    // A path in the folder, as a QString (what a dialog gives) and as the system's bytes; a
    // path may carry bytes that are not UTF-8 as FileNameText makes them.
    QString Path(const QString& name) const { return dir_.filePath(name); }
    std::string Native(const QString& name) const { return FileNameBytes(Path(name)); }
    std::string Folder() const { return QFile::encodeName(dir_.path()).toStdString() + "/"; }

    static std::string Read(const QString& path) {
        std::ifstream in(FileNameBytes(path), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const QString& path, const std::string& bytes) {
        std::ofstream out(FileNameBytes(path), std::ios::binary);
        out << bytes;
    }
    static bool Exists(const QString& path) {
        return ::access(FileNameBytes(path).c_str(), F_OK) == 0;
    }
    // Every name in the folder, to see that no temporary file was left behind.
    QStringList Names() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

  private:
    QTemporaryDir dir_;
};

}  // namespace orvenda::test
