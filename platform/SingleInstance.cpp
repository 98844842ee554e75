#include "platform/SingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>

#include "platform/FileNameText.h"

namespace orvenda {
namespace {

const QByteArray kGreeting = QByteArrayLiteral("orvenda-open-1\n");
const QByteArray kPhraseGreeting = QByteArrayLiteral("orvenda-add-1\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");
constexpr qsizetype kLongestRequest = 64 * 1024;

// The display this copy shows on, as a part of a file name: ":0.1" and ":0" are one display.
QString displayPart() {
    QString platform = QGuiApplication::platformName();
    QString display;
    if (platform == QLatin1String("wayland")) {
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
    } else if (platform == QLatin1String("xcb") || platform.isEmpty()) {
        display = qEnvironmentVariable("DISPLAY");
        const qsizetype colon = display.lastIndexOf(u':');
        const qsizetype dot = display.indexOf(u'.', colon < 0 ? 0 : colon);
        if (dot > colon && colon >= 0) {
            display.truncate(dot);
        }
    }
    if (display.isEmpty()) {
        display = platform.isEmpty() ? QStringLiteral("none") : platform;
    }
    QString part;
    for (QChar c : display) {
        part += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' ? c : u'_';
    }
    return part;
}

// Only a socket of our own is spoken to: another user could have put one there to read the
// names we hand over.
bool ownedByUs(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return true;  // nothing there yet: connecting simply fails
    }
    return st.st_uid == ::getuid();
}

// A folder nobody else can enter or change: no link, ours, open to us alone.
bool privateFolder(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Makes the folder for us alone if it is missing (mkdir fails on any name already taken), and
// says whether it is then a private folder of ours.
bool makePrivateFolder(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    if (::mkdir(bytes.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return privateFolder(path);
}

QString folderOfSocket(const QString& name) {
    return QFileInfo(name).absolutePath();
}

}  // namespace

QString InstanceSocketName() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString file = QStringLiteral("orvenda-") + displayPart() + QStringLiteral(".socket");
    if (runtime.startsWith(u'/') && QFileInfo(runtime).isDir()) {
        return QDir(runtime).filePath(file);
    }
    // The temporary folder is everyone's: a folder of our own in it, unless another user took
    // its name first; then one under the home folder.
    const QString shared =
        QDir(QDir::tempPath()).filePath(QStringLiteral("orvenda-%1").arg(::getuid()));
    if (makePrivateFolder(shared)) {
        return QDir(shared).filePath(file);
    }
    const QString cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString own = cache + QStringLiteral("/orvenda");
    makePrivateFolder(cache);  // a ~/.cache of other modes stays as it is
    makePrivateFolder(own);
    return QDir(own).filePath(file);
}

QByteArray InstanceRequest(const QString& file) {
    // The name's own bytes, percent-encoded, so a line break in it cannot end the request early
    // and a name that is not UTF-8 comes over as it is.
    return kGreeting + QByteArray::fromStdString(FileNameBytes(file)).toPercentEncoding() + '\n';
}

bool ParseInstanceRequest(const QByteArray& bytes, QString& file) {
    if (!bytes.startsWith(kGreeting)) {
        return false;
    }
    const qsizetype end = bytes.indexOf('\n', kGreeting.size());
    if (end < 0) {
        return false;
    }
    file = FileNameText(
        QByteArray::fromPercentEncoding(bytes.mid(kGreeting.size(), end - kGreeting.size()))
            .toStdString());
    return true;
}

QByteArray InstancePhraseRequest(const QString& phrase) {
    return kPhraseGreeting + phrase.toUtf8().toPercentEncoding() + '\n';
}

bool ParseInstancePhraseRequest(const QByteArray& bytes, QString& phrase) {
    if (!bytes.startsWith(kPhraseGreeting)) {
        return false;
    }
    const qsizetype end = bytes.indexOf('\n', kPhraseGreeting.size());
    if (end < 0) {
        return false;
    }
    phrase = QString::fromUtf8(QByteArray::fromPercentEncoding(
        bytes.mid(kPhraseGreeting.size(), end - kPhraseGreeting.size())));
    return true;
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] { takeConnection(); });
}

SingleInstance::HandOverResult SingleInstance::HandOver(const QString& file, int timeoutMs) {
    return send(InstanceRequest(file), timeoutMs);
}

SingleInstance::HandOverResult SingleInstance::HandOverPhrase(const QString& phrase,
                                                              int timeoutMs) {
    return send(InstancePhraseRequest(phrase), timeoutMs);
}

SingleInstance::HandOverResult SingleInstance::send(const QByteArray& request, int timeoutMs) {
    if (!privateFolder(folderOfSocket(name_)) || !ownedByUs(name_)) {
        return HandOverResult::NoneRunning;
    }
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) {
        return HandOverResult::NoneRunning;
    }
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return HandOverResult::NoAnswer;
    }
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            return HandOverResult::NoAnswer;
        }
        answer += socket.readAll();
    }
    return answer == kAnswer ? HandOverResult::HandedOver : HandOverResult::NoAnswer;
}

bool SingleInstance::Listen() {
    // Taking the name replaces whatever file is there, so first make sure nobody answers on it:
    // a socket nobody answers on was left by a copy that died.
    if (!privateFolder(folderOfSocket(name_))) {
        return false;  // this copy runs on its own rather than in a folder others may change
    }
    if (QFileInfo::exists(name_) || QFileInfo(name_).isSymLink()) {
        if (!ownedByUs(name_)) {
            return false;
        }
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(1000)) {
            probe.abort();
            return false;
        }
        QLocalServer::removeServer(name_);
    }
    return server_.listen(name_);
}

void SingleInstance::takeConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* received = new QByteArray;
        connect(socket, &QObject::destroyed, this, [received] { delete received; });
        auto readMore = [this, socket, received] {
            *received += socket->readAll();
            QString file;
            QString phrase;
            if (ParseInstanceRequest(*received, file)) {
                received->clear();
                socket->write(kAnswer);
                socket->flush();
                emit Requested(file);
            } else if (ParseInstancePhraseRequest(*received, phrase)) {
                received->clear();
                socket->write(kAnswer);
                socket->flush();
                emit PhraseRequested(phrase);
            } else if (received->size() > kLongestRequest) {
                socket->abort();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, readMore);
        if (socket->bytesAvailable() > 0) {
            readMore();
        }
    }
}

}  // namespace orvenda
