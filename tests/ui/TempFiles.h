#pragma once
// A fresh folder for a widget test and byte-exact reading and writing of files in it.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <string>

namespace orvenda::test {

class TempFiles {
  public:
    // A path in the folder, as a QString (what a dialog gives) and as the system's bytes.
    QString Path(const QString& name) const { return dir_.filePath(name); }
    std::string Native(const QString& name) const {
        return QFile::encodeName(Path(name)).toStdString();
    }
    std::string Folder() const { return QFile::encodeName(dir_.path()).toStdString() + "/"; }

    static std::string Read(const QString& path) {
        std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const QString& path, const std::string& bytes) {
        std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
        out << bytes;
    }
    static bool Exists(const QString& path) { return QFile::exists(path); }
    // Every name in the folder, to see that no temporary file was left behind.
    QStringList Names() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

  private:
    QTemporaryDir dir_;
};

}  // namespace orvenda::test
