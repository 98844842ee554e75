#include "ui/OptionsUnit.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include "core/Conversions.h"
#include "platform/Codec.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Pictures.h"

namespace orvenda {

TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Настройка внешнего вида"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(386, 170);
    // Placed once; later showings keep wherever the user moved it.
    move(409, 183);
    createControls();
    connectHandlers();
}

void TOptionsForm::createControls() {
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Enter in the field confirms the dialog; the typed text never becomes an item.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems({"8", "10", "12", "14", "18", "20", "24", "48", "72"});
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setGeometry(16, 12, 49, 21);
    ComboBox1->setAccessibleName(QStringLiteral("Размер шрифта"));
    // The bridge reads an editable combo box's name as its text: a label, never shown, names it.
    ComboBox1->lineEdit()->setAccessibleName(QStringLiteral("Размер шрифта"));
    auto* sizeLabel = new QLabel(QStringLiteral("Размер шрифта"), this);
    sizeLabel->setBuddy(ComboBox1);
    sizeLabel->hide();

    Button1 = new QPushButton(QStringLiteral("--->"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    QFont arrowFont(QStringLiteral("MS Sans Serif"));
    arrowFont.setPixelSize(13);
    arrowFont.setBold(true);
    Button1->setFont(arrowFont);
    Button1->setGeometry(80, 12, 57, 21);
    // The arrow alone says nothing to a screen reader.
    Button1->setAccessibleName(QStringLiteral("Применить размер к примеру"));

    Button2 = new QPushButton(QStringLiteral("Цвет текста..."), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(8, 48, 75, 25);

    Button3 = new QPushButton(QStringLiteral("Цвет фона..."), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(88, 48, 75, 25);
    // The colour buttons keep their places and widths; a smaller font lets the captions fit.
    for (QPushButton* button : {Button2, Button3}) {
        QFont f = button->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        button->setFont(f);
    }

    Memo1 = new QPlainTextEdit(QStringLiteral("Пример текста"), this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(176, 8, 193, 81);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setTabChangesFocus(true);  // Tab moves on through the dialog
    Memo1->setAccessibleName(QStringLiteral("Пример текста"));

    Label1 = new QLabel(QStringLiteral("Применить к:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 88);
    Label1->adjustSize();

    Button4 = new QPushButton(QStringLiteral("По умолчанию"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setGeometry(216, 96, 113, 25);

    Memo1CheckBox = new QCheckBox(QStringLiteral("списку заданий"), this);
    Memo1CheckBox->setObjectName(QStringLiteral("Memo1CheckBox"));
    Memo1CheckBox->setGeometry(16, 112, 121, 17);
    Memo1CheckBox->setChecked(true);

    Memo2CheckBox = new QCheckBox(QStringLiteral("содержанию заданий"), this);
    Memo2CheckBox->setObjectName(QStringLiteral("Memo2CheckBox"));
    Memo2CheckBox->setGeometry(16, 136, 129, 17);
    Memo2CheckBox->setChecked(true);
    // Fonts here are wider than designed: the boxes grow to their captions, short of OK.
    for (QCheckBox* box : {Memo1CheckBox, Memo2CheckBox}) {
        box->resize(std::min(std::max(box->width(), box->sizeHint().width()), 184 - 16 - 4),
                    box->height());
    }

    BitBtn1 = new QPushButton(ButtonGlyph(true), QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(184, 136, 75, 25);
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(false);

    BitBtn2 = new QPushButton(ButtonGlyph(false), QStringLiteral("Отмена"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(288, 136, 75, 25);

    // Only Enter's OK is a default; the other buttons do not take it over with the focus.
    for (QPushButton* b : {Button1, Button2, Button3, Button4, BitBtn2}) {
        b->setAutoDefault(false);
    }

    QWidget* order[] = {Memo1,   BitBtn1, BitBtn2, ComboBox1,     Button1,
                        Button2, Button3, Button4, Memo1CheckBox, Memo2CheckBox};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
    Memo1->setFocus();

    // The sample starts in the look of a fresh text area, until the first reset.
    SetLook(Memo1, TextAreaLook{});
}

void TOptionsForm::connectHandlers() {
    auto bind = [this](QPushButton* button, void (TOptionsForm::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    bind(Button1, &TOptionsForm::Button1Click);
    bind(Button2, &TOptionsForm::Button2Click);
    bind(Button3, &TOptionsForm::Button3Click);
    bind(Button4, &TOptionsForm::Button4Click);
    // Esc and the close box reject as Cancel does.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TOptionsForm::Button1Click() {
    const std::int32_t size = StrToInt(ToCp1251(ComboBox1->currentText()));
    SetAreaFontSize(Memo1, size);
}

void TOptionsForm::Button2Click() {
    if (const auto picked = CurrentDialogs().PickColor(this, ColorDialog.color)) {
        ColorDialog.color = *picked;
    }
    // After a cancel the sample takes the colour the dialog held before.
    SetAreaFontColor(Memo1, ColorDialog.color);
}

void TOptionsForm::Button3Click() {
    if (const auto picked = CurrentDialogs().PickColor(this, ColorDialog.color)) {
        ColorDialog.color = *picked;
    }
    SetAreaColor(Memo1, ColorDialog.color);
}

void TOptionsForm::Button4Click() {
    ResetSample();
    Memo1CheckBox->setChecked(true);
    Memo2CheckBox->setChecked(true);
}

void TOptionsForm::ResetSample() {
    SetAreaFontColor(Memo1, clBlack);
    SetAreaFontSize(Memo1, 8);
    SetAreaColor(Memo1, clWhite);
}

TextAreaLook TOptionsForm::SampleLook() const {
    return GetLook(Memo1);
}

int TOptionsForm::ShowModal() {
    return modalRunner_ ? modalRunner_(*this) : exec();
}

}  // namespace orvenda
