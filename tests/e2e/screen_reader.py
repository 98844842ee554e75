#!/usr/bin/python3
"""The window as a screen reader reads it over AT-SPI: every control a screen reader stops at
says a name, every label reads as it shows, and the rows of the state given are there.
Usage: screen_reader.py STATE [LIST_PATH]; STATE is start, list, editor, options, server
or repeat."""
import re
import sys
import time

import pyatspi

# Roles a screen reader stops at and must say something for. Containers (fillers, panels) and
# Qt's scroll bars speak through what they hold.
CONTROLS = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text",
    "spin button", "list", "list item", "table", "table cell", "menu item", "check menu item",
    "radio menu item", "menu", "label", "tool bar", "status bar", "frame", "dialog",
    "password text",
}
# The names the countdown and the status panels used to have instead of their text.
FIXED_NAMES = {"Секунд до события", "Число событий", "Файл списка"}

MONTHS = "(январь|февраль|март|апрель|май|июнь|июль|август|сентябрь|октябрь|ноябрь|декабрь)"


def rows_expected(state, list_path):
    """(role, name as a full-match pattern, description or None) that must be there."""
    main = [
        ("frame", "Orvenda", None),
        ("tool bar", "Панель инструментов", None),
        ("push button", "Открыть", None), ("push button", "Сохранить", None),
        ("push button", "Добавить", None), ("push button", "Удалить", None),
        ("push button", "Редактировать", None), ("push button", "Поиск", None),
        ("push button", "Выход", None),
        ("list", "Список событий", None),
        ("list item", re.escape("     Дата         Время     Тема cобытия            "), None),
        ("text", "Содержание события", None),
        ("table", "Календарь", None),
        ("push button", "Предыдущий месяц", None), ("push button", "Следующий месяц", None),
        ("push button", MONTHS, "Месяц"), ("push button", r"\d{4}", "Год"),
        ("spin button", "Год", None),
        ("table", "Дни месяца", None),
        ("push button", "Показать все события", None),
        # The countdown reads the seconds it shows ("Label1" before the first tick).
        ("label", r"-?\d+|Label1", "Секунд до события"),
        ("status bar", "Строка состояния", None),
        ("menu item", "Файл", None), ("menu item", "Запись", None),
        ("menu item", "Настройки", None), ("menu item", "О программе", None),
        ("menu item", "Экспорт в iCalendar...", None), ("menu item", "Синхронизировать", None),
        ("menu item", "Календарь на сервере...", None),
        ("menu item", "Запускать при входе в систему", None),
    ]
    if state == "start":
        return main + [("label", "", "Число событий"), ("label", "", "Файл списка")]
    if state == "list":
        return main + [
            ("label", "Всего событий 2", "Число событий"),
            ("label", re.escape(list_path), re.escape(list_path)),
            ("list item", re.escape("01.02.2031     09:30     Первое"), None),
            ("list item", re.escape("02.02.2031     10:00     Второе"), None),
        ]
    if state == "editor":
        return [
            ("frame", "Новая запись", None),  # a window of its own, named by its caption
            ("label", "Дата", None), ("label", "Время", None), ("label", "Тема события", None),
            ("label", "Содержание\n   события", None), ("label", "чаc", None),
            ("label", "мин", None),
            ("combo box", "День", None), ("combo box", "Месяц", None),
            ("combo box", "Год", None), ("combo box", "Час", None),
            ("combo box", "Минуты", None),
            ("text", "День", None), ("text", "Месяц", None), ("text", "Год", None),
            ("text", "Час", None), ("text", "Минуты", None),
            ("text", "Тема", None), ("text", "Содержание", None),
            ("push button", "OK", None), ("push button", "Отмена", None),
        ]
    if state == "options":
        return [
            ("dialog|frame", "Настройка внешнего вида", None),
            ("combo box", "Размер шрифта", None), ("text", "Размер шрифта", None),
            ("push button", "Применить размер к примеру", None),
            ("push button", "Цвет текста...", None), ("push button", "Цвет фона...", None),
            ("text", "Пример текста", None), ("label", "Применить к:", None),
            ("push button", "По умолчанию", None),
            ("check box", "списку заданий", None), ("check box", "содержанию заданий", None),
            ("push button", "OK", None), ("push button", "Отмена", None),
        ]
    if state == "server":
        return [
            ("dialog|frame", "Календарь на сервере", None),
            ("label", "Адрес календаря:", None), ("text", "Адрес календаря:", None),
            ("label", "Пользователь:", None), ("text", "Пользователь:", None),
            ("label", "Пароль:", None), ("password text|text", "Пароль:", None),
            ("push button", "Проверить", None),
            ("check box", "Синхронизировать каждые 5 минут", None),
            ("push button", "OK", None), ("push button", "Отмена", None),
        ]
    if state == "repeat":
        return [
            ("dialog|frame", "Повторять", None),
            ("label", re.escape("Событие «Первое», 01.02.2031 в 09:30"), None),
            ("label", "Повторять:", None), ("combo box", "Повторять:", None),
            ("label", "Каждые:", None), ("spin button", "Каждые:", re.escape("нед.")),
            ("label", re.escape("нед."), None),
            ("label", "По дням:", None),
            ("check box", "Пн", None), ("check box", "Вт", None), ("check box", "Ср", None),
            ("check box", "Чт", None), ("check box", "Пт", None), ("check box", "Сб", None),
            ("check box", "Вс", None),
            ("label", "Окончание:", None), ("radio button", "никогда", None),
            ("radio button", "до", None), ("spin button", "до", None),
            ("radio button", "после", None), ("spin button", "после", "повторений"),
            ("label", "повторений", None),
            ("push button", "OK", None), ("push button", "Отмена", None),
        ]
    raise SystemExit("unknown state " + state)


def find_app(name, wait=20):
    end = time.time() + wait
    while time.time() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    raise SystemExit("FAIL: no application %r on the accessibility bus" % name)


def spoken_name(node, role):
    """What a screen reader says: every combo box (whose name the bridge gives as its text) and
    a field without a name of its own speak through the label they are labelled by."""
    if role == "combo box" or (role in ("text", "password text") and not node.name):
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                return relation.getTarget(0).name
        return "" if role == "combo box" else node.name
    return node.name


def walk(node, rows, inside_window):
    role = node.getRoleName()
    showing = node.getState().contains(pyatspi.STATE_SHOWING)
    rows.append((role, spoken_name(node, role), node.description, showing, inside_window))
    for child in node:
        if child is not None:
            walk(child, rows, inside_window or role in ("frame", "dialog"))


def main():
    state = sys.argv[1]
    list_path = sys.argv[2] if len(sys.argv) > 2 else ""
    expected = rows_expected(state, list_path)
    deadline = time.time() + 15
    while True:
        rows = []
        walk(find_app("kestor"), rows, False)
        missing = [e for e in expected if not any(
            re.fullmatch(e[0], r[0]) and re.fullmatch(e[1], r[1]) and
            (e[2] is None or re.fullmatch(e[2], r[2])) for r in rows)]
        if not missing or time.time() > deadline:
            break
        time.sleep(0.3)  # the list or the editor may still be on its way
    for r in rows:
        print("%-14s %-40r %-24r %s" % (r[0], r[1], r[2], "shown" if r[3] else "hidden"))
    failures = ["missing: %s %r (description %r)" % e for e in missing]
    for role, name, description, showing, _ in rows:
        if role in CONTROLS and showing and not name.strip() and role != "label":
            failures.append("a shown %s has no name" % role)
        if role == "label" and name in FIXED_NAMES:
            failures.append("a label is named %r instead of reading its text" % name)
    if failures:
        print("\n".join("FAIL: " + f for f in failures), file=sys.stderr)
        sys.exit(1)
    print("screen reader view of %s: %d objects, all named" % (state, len(rows)))


main()
