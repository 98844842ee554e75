#pragma once
// The program's icon in the desktop's system tray, behind one seam so tests can read its
// tooltip and click it. On a desktop without a tray there is no icon and nothing fails.

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

class QSystemTrayIcon;

namespace orvenda {

class TrayIcon : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // Shows icon with tip once the desktop has a tray; later calls keep the tip current.
    virtual void Show(const QIcon& icon, const QString& tip) = 0;

  signals:
    void Clicked();
};

// The tray icon in force: the real one unless a test installed its own.
TrayIcon& CurrentTrayIcon();
// nullptr puts the real one back.
void SetTrayIcon(TrayIcon* tray);

// The real one, over QSystemTrayIcon.
class QtTrayIcon final : public TrayIcon {
    Q_OBJECT
  public:
    explicit QtTrayIcon(QObject* parent = nullptr);
    ~QtTrayIcon() override;

    void Show(const QIcon& icon, const QString& tip) override;
    bool Shown() const { return icon_ != nullptr; }

  private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace orvenda
