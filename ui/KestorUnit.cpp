#include "ui/KestorUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "core/EventRecord.h"
#include "platform/Codec.h"
#include "platform/FileNameText.h"
#include "platform/Guard.h"
#include "platform/Pictures.h"
#include "ui/MenuKeys.h"
#include "ui/RecordListView.h"
#include "ui/ScreenPlace.h"
#include "ui/TextAreas.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

// The client area alone; the constructor adds the menu bar's height to it.
constexpr int kClientWidth = 516;
constexpr int kClientHeight = 293;

// Menu items show their pictures at 24 x 24.
class MenuPictureStyle final : public QProxyStyle {
  public:
    // Menus ask the style for PM_SmallIconSize, so answering 24 enlarges their pictures without
    // touching the actions, which the toolbar shows at its own size.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_SmallIconSize) {
            return 24;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The calendar's own parts get the names a screen reader says for them; the month and year
// buttons keep their shown text as name and say what it is in their description.
void NameCalendarParts(QCalendarWidget* calendar) {
    const struct {
        const char* part;
        const char* name;
        const char* description;
    } parts[] = {
        {"qt_calendar_prevmonth", "Предыдущий месяц", nullptr},
        {"qt_calendar_nextmonth", "Следующий месяц", nullptr},
        {"qt_calendar_monthbutton", nullptr, "Месяц"},
        {"qt_calendar_yearbutton", nullptr, "Год"},
        {"qt_calendar_yearedit", "Год", nullptr},
        {"qt_calendar_calendarview", "Дни месяца", nullptr},
    };
    for (const auto& p : parts) {
        // These are object names inside Qt, not a promised interface, so a part that is not found
        // is passed over. A null in the table leaves that property as Qt set it.
        if (auto* w = calendar->findChild<QWidget*>(QLatin1String(p.part))) {
            if (p.name != nullptr) {
                w->setAccessibleName(QString::fromUtf8(p.name));
            }
            if (p.description != nullptr) {
                w->setAccessibleDescription(QString::fromUtf8(p.description));
            }
        }
    }
}

// The owner becomes the action's parent and deletes it. A negative picture number means no icon.
QAction* makeAction(QObject* owner, const QString& caption, int picture) {
    auto* action = new QAction(caption, owner);
    if (picture >= 0) {
        action->setIcon(ActionPicture(picture));
    }
    return action;
}

}  // namespace

TForm1::TForm1(ClockFn clock, QWidget* parent) : QMainWindow(parent), clock_(std::move(clock)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orvenda"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    createControls();
    createActions();
    createMenus();
    createRemindWhenClosed();
    connectHandlers();
    ReachMenusByKeys(this, MainMenu1);
    setFixedSize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());
    move(350, 348);
    FitIntoScreen(this);
    RefitWhenFramed(this, [this] { FitIntoScreen(this); });
    Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() {
    // The import's worker reads the list and importedEvents_, which go before the job would.
    stopImportReading();
    delete importJob_;
    // Destroying a std::thread that is still joinable ends the program, so this one is waited for;
    // one that was never started is not joinable.
    if (importLeftovers_.joinable()) {
        importLeftovers_.join();
    }
}

// Places the controls by pixels inside client, without layouts, so a control that grows needs its
// neighbours moved by hand. From top to bottom: toolbar 0 to 41, list 48 to 153, text 168 to 265,
// status bar 274 to 293.
void TForm1::createControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(kClientWidth, kClientHeight);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    ToolBar1 = new QToolBar(client);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setGeometry(0, 0, kClientWidth, 41);
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setAccessibleName(QStringLiteral("Панель инструментов"));

    // The model is a child of the window, because a view does not take ownership of the model set
    // on it.
    Memo1Lines = new RecordListModel(this);
    Memo1 = new RecordListView(client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setModel(Memo1Lines);
    Memo1->setGeometry(8, 48, 313, 105);
    Memo1->setAccessibleName(QStringLiteral("Список событий"));
    ShowFocusMark(Memo1);

    Memo2 = new QPlainTextEdit(client);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Memo2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setGeometry(8, 168, 313, 97);
    // Tab passes this field by, yet a click still gives it the focus, so its text can be selected
    // and copied.
    Memo2->setFocusPolicy(Qt::ClickFocus);
    Memo2->setAccessibleName(QStringLiteral("Содержание события"));

    {
        // The calendar asks the style for its month arrows, which looks them up in the icon
        // theme, the slowest part of starting; it is made with only an empty folder to search
        // (no folders at all means the system's) and given the program's own arrows instead.
        const QStringList themeFolders = QIcon::themeSearchPaths();
        QIcon::setThemeSearchPaths({QStringLiteral(":/orvenda/no-icon-theme")});
        MonthCalendar1 = new QCalendarWidget(client);
        // Put back at once: the search path belongs to the whole program, not to this calendar.
        QIcon::setThemeSearchPaths(themeFolders);
        if (auto* back = MonthCalendar1->findChild<QToolButton*>("qt_calendar_prevmonth")) {
            back->setIcon(MonthArrow(false));
        }
        if (auto* forward = MonthCalendar1->findChild<QToolButton*>("qt_calendar_nextmonth")) {
            forward->setIcon(MonthArrow(true));
        }
        NameCalendarParts(MonthCalendar1);
        if (auto* days = MonthCalendar1->findChild<QWidget*>("qt_calendar_calendarview")) {
            ShowFocusMark(days);
        }
    }
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setGeometry(344, 48, 162, 153);
    MonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MonthCalendar1->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    MonthCalendar1->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    MonthCalendar1->setFirstDayOfWeek(Qt::Monday);
    // Reached with Tab too: the arrows pick a day and Enter lists its events, as a click does.
    MonthCalendar1->setFocusPolicy(Qt::StrongFocus);
    MonthCalendar1->setAccessibleName(QStringLiteral("Календарь"));
    // Seven day columns have to fit into 162 pixels.
    QFont calendarFont = MonthCalendar1->font();
    // Each column gets at most 162 / 7, about 23 pixels, for a two-digit day.
    calendarFont.setPixelSize(10);
    MonthCalendar1->setFont(calendarFont);

    Button2 = new QPushButton(QStringLiteral("Показать все события"), client);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(344, 208, 162, 25);

    Label1 = new QLabel(QStringLiteral("Label1"), client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(352, 248);
    // Read as it shows (the seconds); the description says what they count.
    Label1->setAccessibleDescription(QStringLiteral("Секунд до события"));
    // No layout sizes the label, so it is fitted to its text by hand.
    Label1->adjustSize();

    // A child of client placed by hand, not given to setStatusBar, so its 19 pixels are already
    // counted in kClientHeight.
    StatusBar1 = new QStatusBar(client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setAccessibleName(QStringLiteral("Строка состояния"));
    StatusBar1->setGeometry(0, kClientHeight - 19, kClientWidth, 19);
    // The two panels take 170 + 150 = 320 of the 516 pixels and leave the right end to permanent
    // widgets.
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setFixedWidth(170);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel1->setFixedWidth(150);
    StatusPanel0->setAccessibleDescription(QStringLiteral("Число событий"));
    StatusPanel1->setAccessibleDescription(QStringLiteral("Файл списка"));
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1);

    Timer = new QTimer(this);
    Timer->setInterval(1500);
    // A timeout is delivered by the event loop, so starting the timer before connectHandlers loses
    // no tick.
    Timer->start();

    // Each dialog state keeps its own kind, filter and file name. OpenDialog1's name is also the
    // one UpdateStatusBar shows as the list's file.
    OpenDialog1 = {FileDialogState::Kind::Open, QStringLiteral("Файлы ежедневника (*.ovd)"), {}};
    ExportICalDialog = {FileDialogState::Kind::Save, QStringLiteral("iCalendar (*.ics)"), {}};
    ImportICalDialog = {FileDialogState::Kind::Open, QStringLiteral("iCalendar (*.ics)"), {}};
    SaveDialog1 = {FileDialogState::Kind::Save, QStringLiteral("Файлы ежедневника (*.ovd)"), {}};
#ifdef _WIN32
    OpenDialog2 = {FileDialogState::Kind::Open, QStringLiteral("Программа (*.exe)"), {}};
#else
    // Programs here carry no extension: the filter shows every file.
    OpenDialog2 = {FileDialogState::Kind::Open, QStringLiteral("Программа (*)"), {}};
#endif

    Memo1->setFocus();
}

void TForm1::createActions() {
    Open = makeAction(this, QStringLiteral("&Открыть"), 0);
    Save = makeAction(this, QStringLiteral("&Сохранить"), 6);
    SaveAs = makeAction(this, QStringLiteral("Сохранить &как..."), -1);
    NewListAction = makeAction(this, QString(), -1);
    Exit = makeAction(this, QStringLiteral("&Выход"), 7);
    Exit->setShortcut(QKeySequence(Qt::Key_F10));
    // The desktop's usual keys; F10 stays Exit.
    Open->setShortcut(QKeySequence::Open);
    Save->setShortcut(QKeySequence::Save);
    SaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    Add = makeAction(this, QStringLiteral("&Добавить"), 1);
    Edit = makeAction(this, QStringLiteral("&Редактировать"), 8);
    Delete = makeAction(this, QStringLiteral("&Удалить"), 2);
    Create = makeAction(this, QStringLiteral("OK"), -1);
    Find = makeAction(this, QStringLiteral("&Поиск"), 4);
    Find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    Add->setShortcut(QKeySequence(Qt::Key_Insert));
    // Shown in the menu, but the key itself is taken in keyPressEvent: a shortcut fires before
    // the screen reader is asked about the key, and Orca takes Insert as its own modifier.
    Add->setShortcutContext(Qt::WidgetShortcut);
    Delete->setShortcut(QKeySequence(Qt::Key_Delete));
    OptionsAction = makeAction(this, QString(), -1);
    AboutAction = makeAction(this, QString(), -1);
    ExportICal = makeAction(this, QStringLiteral("&Экспорт в iCalendar..."), -1);
    ImportICal = makeAction(this, QStringLiteral("&Импорт из iCalendar..."), -1);
    ExportICal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    ImportICal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    SyncAction = makeAction(this, QStringLiteral("Синхрони&зировать"), -1);
    SyncAction->setShortcut(QKeySequence(Qt::Key_F5));
    CalendarAction = makeAction(this, QStringLiteral("&Календарь на сервере..."), -1);
    StartAtLogin = makeAction(this, QStringLiteral("&Запускать при входе в систему"), -1);
    StartAtLogin->setCheckable(true);
    RepeatAction = makeAction(this, QStringLiteral("По&вторять..."), -1);
    QuickAddAction = makeAction(this, QStringLiteral("&Быстрое добавление..."), -1);
    QuickAddAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert));
    for (QAction* a :
         {Open, Save, SaveAs, NewListAction, Exit, Add, Edit, Delete, Create, Find, OptionsAction,
          AboutAction, ExportICal, ImportICal, SyncAction, RepeatAction, QuickAddAction}) {
        addAction(a);  // keys work wherever the focus is in the main window
    }

    for (QAction* a : {Open, Save, Add, Delete, Edit, Find, Exit}) {
        ToolBar1->addAction(a);
        QWidget* button = ToolBar1->widgetForAction(a);
        button->setFixedSize(39, 38);
        button->installEventFilter(this);  // no tooltips
        button->setAccessibleName(CaptionShown(a->text()));
    }
}

void TForm1::createMenus() {
    MainMenu1 = new QMenuBar(this);
    setMenuBar(MainMenu1);
    auto* pictureStyle = new MenuPictureStyle;
    pictureStyle->setParent(this);

    N1 = MainMenu1->addMenu(QStringLiteral("&Файл"));
    QAction* N2 = N1->addAction(ActionPicture(3), QStringLiteral("&Новая база"));
    N2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    addAction(N2);
    connect(N2, &QAction::triggered, NewListAction, &QAction::trigger);
    N1->addAction(Open);
    N1->addAction(Save);
    SaveAs->setIcon(ActionPicture(6));
    N1->addAction(SaveAs);
    N1->addAction(ExportICal);
    N1->addAction(ImportICal);
    N1->addAction(SyncAction);
    N1->addSeparator();
    N1->addAction(Exit);

    N8 = MainMenu1->addMenu(QStringLiteral("&Запись"));
    N8->addAction(Add);
    N8->addAction(QuickAddAction);
    N8->addAction(Edit);
    N8->addAction(Delete);
    N8->addAction(RepeatAction);
    N8->addSeparator();
    N8->addAction(Find);

    N14 = MainMenu1->addMenu(QStringLiteral("&Настройки"));
    N15 = N14->addAction(QStringLiteral("&Внешний вид"));
    N15->setShortcut(QKeySequence(Qt::Key_F8));
    addAction(N15);
    N16 = N14->addMenu(QStringLiteral("&Напоминания"));
    auto* group1 = new QActionGroup(this);
    TextMsg = N16->addAction(QStringLiteral("&Текстовое сообщение"));
    MuzicMsg = N16->addAction(QStringLiteral("&Музыка"));
    ExeMsg = N16->addAction(QStringLiteral("&Запуск программы"));
    for (QAction* a : {TextMsg, MuzicMsg, ExeMsg}) {
        a->setCheckable(true);
        group1->addAction(a);
    }
    TextMsg->setChecked(true);
    N14->addAction(StartAtLogin);
    N14->setToolTipsVisible(true);  // a greyed item's reason
    N14->addAction(CalendarAction);

    N17 = MainMenu1->addAction(QStringLiteral("&О программе"));

    for (QMenu* menu : {N1, N8, N14, N16}) {
        menu->setStyle(pictureStyle);
    }

    PopupMenu1 = new QMenu(this);
    auto* popupGroup = new QActionGroup(this);
    N19 = PopupMenu1->addAction(QStringLiteral("&Текстовое сообщение"));
    N20 = PopupMenu1->addAction(QStringLiteral("&Музыка"));
    N21 = PopupMenu1->addAction(QStringLiteral("&Запуск программы"));
    for (QAction* a : {N19, N20, N21}) {
        a->setCheckable(true);
        popupGroup->addAction(a);
    }

    // Notifications go out beside whichever kind is checked, so they stand apart from the group.
    N16->addSeparator();
    NoticeMsg = N16->addAction(QStringLiteral("&Уведомления рабочего стола"));
    NoticeMsg->setCheckable(true);
    PopupMenu1->addSeparator();
    N22 = PopupMenu1->addAction(QStringLiteral("&Уведомления рабочего стола"));
    N22->setCheckable(true);

    // One submenu in both menus, so both show the one lead in force; the notifications item
    // stays last in each.
    LeadMenu = new QMenu(QStringLiteral("&Напоминать за"), this);
    auto* leadGroup = new QActionGroup(this);
    // The underlined letter of each lead, a letter of its own in the words (digits have none
    // that both keyboard layouts share): 5 минут, 10 минут, 15 минут, 30 минут, 1 час, 1 день.
    constexpr int kLeadLetter[] = {2, 4, 5, 6, 2, 2};
    static_assert(std::size(kLeadLetter) == kLeadChoices.size());
    for (std::size_t i = 0; i < kLeadChoices.size(); ++i) {
        const ReminderSpan& lead = kLeadChoices[i];
        QAction* item =
            LeadMenu->addAction(FromCp1251(lead.words).insert(kLeadLetter[i], QLatin1Char('&')));
        item->setCheckable(true);
        item->setData(lead.minutes);
        leadGroup->addAction(item);
        LeadItems.push_back(item);
    }
    LeadItems.front()->setChecked(true);
    N16->insertMenu(NoticeMsg, LeadMenu);
    PopupMenu1->insertMenu(N22, LeadMenu);
    LeadMenu->setStyle(pictureStyle);
    // The selected record's own command comes first, apart from the reminder kinds.
    PopupMenu1->insertAction(N19, QuickAddAction);
    PopupMenu1->insertAction(N19, RepeatAction);
    PopupMenu1->insertSeparator(N19);
}

void TForm1::connectHandlers() {
    auto bind = [this](QAction* action, void (TForm1::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    bind(Open, &TForm1::OpenExecute);
    bind(Save, &TForm1::SaveExecute);
    bind(SaveAs, &TForm1::SaveAsExecute);
    bind(NewListAction, &TForm1::NewListActionExecute);
    bind(Exit, &TForm1::ExitExecute);
    bind(Add, &TForm1::AddExecute);
    bind(Edit, &TForm1::EditExecute);
    bind(Delete, &TForm1::DeleteExecute);
    bind(Create, &TForm1::CreateExecute);
    bind(Find, &TForm1::FindExecute);
    bind(OptionsAction, &TForm1::OptionsActionExecute);
    bind(N15, &TForm1::OptionsActionExecute);
    bind(N17, &TForm1::AboutActionExecute);
    bind(AboutAction, &TForm1::AboutActionExecute);
    bind(ExportICal, &TForm1::ExportICalExecute);
    bind(ImportICal, &TForm1::ImportICalExecute);
    bind(RepeatAction, &TForm1::RepeatExecute);
    bind(QuickAddAction, &TForm1::QuickAddExecute);
    bind(TextMsg, &TForm1::TextMsgClick);
    bind(MuzicMsg, &TForm1::MuzicMsgClick);
    bind(ExeMsg, &TForm1::ExeMsgClick);
    // The context menu's items do what their twins in the main menu do.
    connect(N19, &QAction::triggered, TextMsg, &QAction::trigger);
    connect(N20, &QAction::triggered, MuzicMsg, &QAction::trigger);
    connect(N21, &QAction::triggered, ExeMsg, &QAction::trigger);
    bind(NoticeMsg, &TForm1::NoticeMsgClick);
    for (QAction* item : LeadItems) {
        const std::int32_t minutes = item->data().toInt();
        connect(item, &QAction::triggered, this,
                [this, minutes] { Guarded([&] { LeadClick(minutes); }); });
    }
    connect(N22, &QAction::triggered, NoticeMsg, &QAction::trigger);

    connect(Memo1, &RecordListView::LineClicked, this,
            [this](int line) { Guarded([&] { Memo1Click(line); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([&] { Button2Click(); }); });
    connect(MonthCalendar1, &QCalendarWidget::clicked, this,
            [this] { Guarded([&] { MonthCalendar1Click(); }); });
    connect(MonthCalendar1, &QCalendarWidget::activated, this,
            [this] { Guarded([&] { MonthCalendar1Click(); }); });
    connect(Memo1, &RecordListView::LineKeyPressed, this,
            [this](ListKey key) { Guarded([&] { Memo1KeyDown(key); }); });
    connect(Memo1, &RecordListView::EditRequested, Edit, &QAction::trigger);
    // The context menu from the keyboard, whichever control has the focus: where the list's
    // current line is, or at the focused control's top left.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            QWidget* focused = focusWidget();
            if (focused == nullptr || focused == Memo1 || focused == Memo1->viewport()) {
                const QRect line = Memo1->visualRect(Memo1->currentIndex());
                const QPoint at = line.isValid() ? line.bottomLeft() : QPoint(0, 0);
                PopupMenu1->exec(Memo1->viewport()->mapToGlobal(at));
                return;
            }
            PopupMenu1->exec(focused->mapToGlobal(QPoint(0, 0)));
        });
    }
    connect(Timer, &QTimer::timeout, this, [this] { Guarded([&] { TimerTimer(); }); });
    connectDesktop();
    connectStartAtLogin();
    connectSync();
}

void TForm1::BringToFront() {
    // A minimized window is restored first, since show alone would leave it minimized.
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
    // An edit under way stays in front: it is what the user is working on.
    if (EditorShown()) {
        // Done after the main window's own raise and activation, because the window activated last
        // ends in front.
        editor_->raise();
        editor_->activateWindow();
    }
}

bool TForm1::EditorShown() const {
    // A null editor_ counts as not shown, so this can be asked before AttachWindows.
    return editor_ != nullptr && editor_->isVisible();
}

void TForm1::AttachWindows(TForm2* editor, TOptionsForm* options) {
    editor_ = editor;
    options_ = options;
    // The editor's OK runs the main window's Create action.
    connect(editor_->BitBtn1, &QPushButton::clicked, Create, &QAction::trigger);
    editor_->installEventFilter(this);
    RefitWhenFramed(editor_, [this] { KeepOverOwner(editor_, this); });
}

bool TForm1::event(QEvent* e) {
    if (e->type() == QEvent::StatusTip) {
        // The status bar is a control of the client area, not the window's own.
        const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        tip.isEmpty() ? StatusBar1->clearMessage() : StatusBar1->showMessage(tip);
        return true;
    }
    if (e->type() == QEvent::WindowActivate) {
        Guarded([this] { FormActivate(); });
        // Activation takes the highlight away; a line that Открыть picked keeps it.
        if (const auto line = std::exchange(pendingHighlight_, std::nullopt)) {
            Memo1->HighlightLine(*line);
        }
    }
    return QMainWindow::event(e);
}

void TForm1::closeEvent(QCloseEvent* e) {
    // Starts false, so closing goes on only after the question has returned true; an exception in
    // it leaves the window open.
    bool goOn = false;
    Guarded([&] { goOn = AskAboutUnsavedChanges(); });
    if (!goOn) {
        e->ignore();
        return;
    }
    // Runs only when closing is settled, and before Closed tells the listeners.
    Guarded([this] { FormClose(); });
    e->accept();
    emit Closed();
}

void TForm1::keyPressEvent(QKeyEvent* e) {
    // Here the key has passed the accessibility bridge: a press that a screen reader kept for
    // itself never arrives, and without one Insert adds as before, from whichever control.
    if (e->key() == Qt::Key_Insert && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        e->accept();
        Add->trigger();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

void TForm1::contextMenuEvent(QContextMenuEvent* e) {
    PopupMenu1->exec(e->globalPos());
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
    // Holds for whatever this filter watches: the toolbar buttons and the editor window alike.
    if (e->type() == QEvent::ToolTip) {
        return true;
    }
    if (watched == editor_ && e->type() == QEvent::Hide) {
        EventList.DropFirstOkLayout();  // cancelled: the second copy of the list goes
    }
    return QMainWindow::eventFilter(watched, e);
}

void TForm1::FormCreate() {
    EventList.Clear();
    LoadAppearance();
}

void TForm1::FormActivate() {
    // Only line 0 is rewritten; the highlight goes and SelectedLine stays.
    Memo1Lines->ShowHeader();
    Memo1->HighlightLine(-1);
    // The focus mark stays where the keys go on from.
    Memo1->SetKeyLine(SelectedLine);
}

void TForm1::FormClose() {
    SaveAppearance();
    startServiceAtClose();
}

void TForm1::ExitExecute() {
    // Goes through closeEvent, so the question about unsaved changes is asked on this way out too.
    close();
}

void TForm1::AboutActionExecute() {
    CurrentDialogs().ShowMessage(QStringLiteral("Orvenda /version 0.2/"));
}

// Draws records and notes where they come from: book for a whole EventBook, ids for a selection.
// Both are kept as pointers and the records as a view, so what they refer to has to outlive the
// display.
void TForm1::showLines(RecordsView records, const RecordIdList* ids, const EventBook* book) {
    shownRecords_ = records;
    shownIds_ = ids;
    shownBook_ = book;
    // The generation at the time of drawing lets showChangedList tell whether the list has changed
    // since.
    shownGeneration_ = book != nullptr ? book->Generation() : 0;
    // A highlight meant for the earlier lines could land on another record. A caller that wants
    // one for the new lines has to ask after this call.
    pendingHighlight_.reset();
    Memo1Lines->Show(records.size(), [records](std::size_t i) -> std::string_view {
        // A list changed behind the view's back shows empty lines, never reads past its end.
        return i < records.size() ? records[i] : std::string_view();
    });
    Memo2->clear();
    Memo1->SetKeyLine(SelectedLine);
}

// Called after EventList has changed, with the places of the change. It passes them to the model
// one by one, or draws the whole list anew when they cannot account for everything.
void TForm1::showChangedList(std::optional<std::size_t> removedAt,
                             std::optional<std::size_t> insertedAt) {
    // The view follows the list only if these changes are all that happened since it was drawn.
    const std::uint64_t changes = (removedAt ? 1 : 0) + (insertedAt ? 1 : 0);
    // For example, lines drawn at generation 7 and a record removed and inserted again give 7 + 2
    // = 9. If the list stands at 10, something else changed too and the list is drawn anew. The
    // same happens when no place is given or when the lines show something other than EventList.
    if (shownBook_ != &EventList || changes == 0 ||
        EventList.Generation() != shownGeneration_ + changes) {
        ShowList(EventList);
        return;
    }
    shownGeneration_ = EventList.Generation();
    // Removed and inserted at the same index means an edited record kept its place in the order,
    // so a single line is refreshed.
    if (removedAt && insertedAt && *removedAt == *insertedAt) {
        Memo1Lines->RecordReplaced(*insertedAt);
    } else {
        // The removal is told first, so insertedAt counts in the list without the removed record:
        // with A, B, C, removing at 1 and inserting at 2 gives A, C, B.
        if (removedAt) {
            Memo1Lines->RecordRemoved(*removedAt);
        }
        if (insertedAt) {
            Memo1Lines->RecordInserted(*insertedAt);
        }
    }
    // What drawing the list anew leaves: no highlight, the focus mark on the key line, Memo2
    // empty.
    pendingHighlight_.reset();
    if (Memo1->selectionModel() != nullptr) {
        // Clears the selection and the current line without emitting signals, so nothing reacts as
        // if the user had moved.
        Memo1->selectionModel()->reset();
    }
    Memo2->clear();
    Memo1->SetKeyLine(SelectedLine);
}

std::size_t TForm1::lineHint(int line) const {
    return shownBook_ == &EventList && line >= 1 ? static_cast<std::size_t>(line - 1)
                                                 : EventBook::kNoHint;
}

std::optional<RecordId> TForm1::RecordIdOnLine(int line) const {
    // The test for less than 1 turns away the header and comes before the cast, which would make a
    // huge number of a negative line.
    if (line < 1 || static_cast<std::size_t>(line) > Memo1Lines->RecordCount()) {
        return std::nullopt;
    }
    if (shownBook_ != nullptr) {
        const auto index = static_cast<std::size_t>(line - 1);
        // The book may have shrunk since its lines were drawn, so the index is checked against its
        // present size as well.
        return index < shownBook_->Size() ? std::optional(shownBook_->IdAt(index)) : std::nullopt;
    }
    return shownIds_ ? LineRecordId(*shownIds_, line) : std::nullopt;
}

// Looks the record up by id and not by position, so a line of a selection also finds its record in
// EventList; one that has gone from the list gives nullopt. The result is a view and not a copy,
// to be used before the list changes.
std::optional<std::string_view> TForm1::RecordOnLine(int line) const {
    const auto id = RecordIdOnLine(line);
    if (!id) {
        return std::nullopt;
    }
    const auto index = EventList.IndexOf(*id, lineHint(line));
    return index ? std::optional(EventList.Records()[*index]) : std::nullopt;
}

void TForm1::Memo1Click(int line) {
    // The user's own choice replaces a highlight still waiting for the next activation.
    pendingHighlight_.reset();
    SelectedLine = line;
    Memo1->HighlightLine(line);
    // A line without a record, such as the header, is still selected and highlighted, and Memo2
    // keeps its text.
    if (const auto r = RecordOnLine(line)) {
        SetContentText(Memo2, RecordContent(*r));
    }
}

void TForm1::Memo1KeyDown(ListKey key) {
    // Keys count from SelectedLine and not from the highlight, so they go on from the same place
    // after an activation has cleared it. A negative answer means there is no line to go to.
    const int line = KeyedLine(key, SelectedLine, Memo1Lines->rowCount(), Memo1->LinesPerPage());
    if (line < 0) {
        return;
    }
    Memo1Click(line);
    // A clicked line is in sight already, but a key can lead past the visible part.
    Memo1->scrollTo(Memo1Lines->index(line));
}

void TForm1::Button2Click() {
    ShowList(EventList);
}

void TForm1::UpdateStatusBar() {
    if (EventList.Empty()) {
        StatusPanel0->clear();
        StatusPanel1->clear();
    } else {
        StatusPanel0->setText(QStringLiteral("Всего событий ") + QString::number(EventList.Size()));
        StatusPanel1->setText(ShownFileName(OpenDialog1.fileName));
    }
    // The panel cuts a long path: the tool tip and the description give it whole.
    StatusPanel1->setToolTip(StatusPanel1->text());
    StatusPanel1->setAccessibleDescription(
        StatusPanel1->text().isEmpty() ? QStringLiteral("Файл списка") : StatusPanel1->text());
}

void TForm1::ChooseNextEvent() {
    // The qualified name is needed: inside the class, ChooseNextEvent alone means this member,
    // which takes no arguments. The time comes from the clock given to the constructor, so the
    // choice follows that clock even when it is not the system's.
    orvenda::ChooseNextEvent(EventList.Records(), clock_(), NextEvent);
}

}  // namespace orvenda
