#include "ui/Unit2.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include "platform/Codec.h"
#include "platform/Guard.h"
#include "platform/Pictures.h"
#include "ui/TextAreas.h"

namespace orvenda {
namespace {

QLabel* makeLabel(QWidget* parent, const QString& text, QRect place, int points) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    if (points > 0) {
        QFont f = label->font();
        f.setPointSize(points);
        label->setFont(f);
    }
    // The places are kept; the sizes follow the text, as fonts here are wider than designed.
    label->adjustSize();
    return label;
}

// An editable combo box: the user picks an item or types any text of any length.
QComboBox* makeCombo(QWidget* parent, QRect place, const QStringList& items, const QString& text) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    combo->setEditText(text);
    combo->setGeometry(place);
    return combo;
}

// A plain widget window reads as a pane; the editor is a window of its own, which a screen
// reader names by its caption when it opens.
QAccessibleInterface* editorAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("orvenda::TForm2") && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

QStringList numbered(int from, int to, int step, int width) {
    QStringList items;
    for (int i = from; i <= to; i += step) {
        items << QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0'));
    }
    return items;
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form2"));
    static const bool readAsWindow = [] {
        QAccessible::installFactory(editorAccessible);
        return true;
    }();
    (void)readAsWindow;
    setWindowTitle(QStringLiteral("Form2"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    resize(389, 312);
    move(779, 197);
    createControls();
    setTabOrder();
    connectHandlers();
}

void TForm2::createControls() {
    Label1 = makeLabel(this, QStringLiteral("Дата"), {16, 16, 39, 20}, 12);
    Label2 = makeLabel(this, QStringLiteral("Время"), {16, 56, 49, 20}, 12);
    Label3 = makeLabel(this, QStringLiteral("Тема события"), {16, 88, 106, 20}, 12);
    Label4 = makeLabel(this, QStringLiteral("Содержание\n   события"), {16, 128, 96, 40}, 12);
    Label5 = makeLabel(this, QStringLiteral("ча") + QLatin1Char('c'), {200, 64, 17, 13}, 0);
    Label6 = makeLabel(this, QStringLiteral("мин"), {272, 64, 20, 13}, 0);

    DateDay = makeCombo(this, {144, 16, 49, 21}, numbered(1, 31, 1, 2), QStringLiteral("01"));
    DateMonth = makeCombo(this, {200, 16, 73, 21}, numbered(1, 12, 1, 2), QStringLiteral("01"));
    DateYear =
        makeCombo(this, {280, 16, 73, 21}, numbered(2005, 2020, 1, 4), QStringLiteral("2010"));
    EditTheme = new QLineEdit(this);
    EditTheme->setGeometry(144, 88, 225, 21);
    MemoContent = new QPlainTextEdit(this);
    MemoContent->setGeometry(144, 128, 225, 89);
    MemoContent->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoContent->setTabChangesFocus(true);
    TimeHour = makeCombo(this, {144, 56, 49, 21}, numbered(0, 23, 1, 2), QStringLiteral("00"));
    TimeMin = makeCombo(this, {224, 56, 49, 21}, numbered(0, 55, 5, 2), QStringLiteral("00"));

    BitBtn1 = new QPushButton(ButtonGlyph(true), QStringLiteral("OK"), this);
    BitBtn1->setGeometry(80, 240, 75, 25);
    BitBtn2 = new QPushButton(ButtonGlyph(false), QStringLiteral("Отмена"), this);
    BitBtn2->setGeometry(232, 240, 75, 25);
    // A focused button takes Enter itself; everywhere else but the content, Enter is OK.
    BitBtn1->setAutoDefault(true);
    BitBtn2->setAutoDefault(true);

    // What a screen reader says for each field. The bridge reads an editable combo box's name
    // as its text, so each combo box is also labelled by a label of its own, never shown.
    const struct {
        QWidget* field;
        const char* name;
    } names[] = {
        {DateDay, "День"},   {DateMonth, "Месяц"}, {DateYear, "Год"},           {TimeHour, "Час"},
        {TimeMin, "Минуты"}, {EditTheme, "Тема"},  {MemoContent, "Содержание"},
    };
    for (const auto& [field, name] : names) {
        const QString caption = QString::fromUtf8(name);
        field->setAccessibleName(caption);
        if (auto* combo = qobject_cast<QComboBox*>(field)) {
            combo->lineEdit()->setAccessibleName(caption);
            auto* buddy = new QLabel(caption, this);
            buddy->setBuddy(combo);
            buddy->hide();
        }
    }
}

void TForm2::setTabOrder() {
    QWidget* order[] = {DateDay,  DateMonth, DateYear, EditTheme, MemoContent,
                        TimeHour, TimeMin,   BitBtn1,  BitBtn2};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget::setTabOrder(order[i], order[i + 1]);
    }
    for (QComboBox* combo : {DateDay, DateMonth, DateYear, TimeHour, TimeMin}) {
        combo->installEventFilter(this);
        combo->lineEdit()->installEventFilter(this);
    }
    EditTheme->installEventFilter(this);
}

void TForm2::connectHandlers() {
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn2Click(); }); });
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* combo = qobject_cast<QComboBox*>(watched);
        if (combo == nullptr) {
            combo = qobject_cast<QComboBox*>(watched->parent());
        }
        // An open drop-down list takes its own Enter and Esc.
        const bool listOpen =
            combo != nullptr && combo->view() != nullptr && combo->view()->isVisible();
        if (!listOpen && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            BitBtn1->click();
            return true;
        }
        if (!listOpen && key == Qt::Key_Escape) {
            BitBtn2->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

EditorFields TForm2::Fields() const {
    return {ToCp1251(DateDay->currentText()),    ToCp1251(DateMonth->currentText()),
            ToCp1251(DateYear->currentText()),   ToCp1251(TimeHour->currentText()),
            ToCp1251(TimeMin->currentText()),    ToCp1251(EditTheme->text()),
            ToCp1251(MemoContent->toPlainText())};
}

void TForm2::SetFields(const EditorFields& f) {
    DateDay->setEditText(FromCp1251(f.day));
    DateMonth->setEditText(FromCp1251(f.month));
    DateYear->setEditText(FromCp1251(f.year));
    TimeHour->setEditText(FromCp1251(f.hour));
    TimeMin->setEditText(FromCp1251(f.minute));
    EditTheme->setText(FromCp1251(f.theme));
    // The editor wraps its own lines: the content goes in whole, never broken for showing.
    MemoContent->setPlainText(ContentText(f.content));
}

void TForm2::ShowEditor() {
    show();
    raise();
    activateWindow();
    // Add and Edit alike start from the day, whichever field had the focus before.
    DateDay->setFocus(Qt::OtherFocusReason);
}

void TForm2::BitBtn2Click() {
    hide();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        BitBtn2->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm2::closeEvent(QCloseEvent* event) {
    // The close box cancels: the window hides and lives on.
    event->ignore();
    hide();
}

}  // namespace orvenda
