#pragma once
// A fresh folder for a widget test and byte-exact reading and writing of files in it.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <string>

namespace orvenda::testing {

class TempFiles {
  public:
    // A path in the folder, as a QString (what a dialog gives) and as the system's bytes.
    QString path(const QString& name) const { return dir_.filePath(name); }
    std::string native(const QString& name) const {
        return QFile::encodeName(path(name)).toStdString();
    }
    std::string folder() const { return QFile::encodeName(dir_.path()).toStdString() + "/"; }

    static std::string read(const QString& path) {
        std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write(const QString& path, const std::string& bytes) {
        std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
        out << bytes;
    }
    static bool exists(const QString& path) { return QFile::exists(path); }
    // Every name in the folder, to see that no temporary file was left behind.
    QStringList names() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

  private:
    QTemporaryDir dir_;
};

}  // namespace orvenda::testing
