#pragma once
// Boxes and dialogs that answer from a script and remember what they were asked.

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace orvenda::test {

class ScriptedDialogs final : public Dialogs {
  public:
    ScriptedDialogs() { SetDialogs(this); }
    ~ScriptedDialogs() override { SetDialogs(nullptr); }

    std::vector<QString> messages;       // ShowMessage texts, in order
    std::vector<QString> errors;         // ErrorBox texts, in order
    std::vector<QString> confirmations;  // questions asked
    std::vector<QString> questions;      // AskQuestion texts, "|cancel" added when offered
    std::vector<QString> inputPrompts;   // caption + "|" + prompt
    std::vector<QString> choices;        // AskChoice texts, then "|" and each button
    std::vector<FileDialogState::Kind> fileDialogs;

    std::deque<bool> confirmAnswers;                       // empty: No
    std::deque<Answer> questionAnswers;                    // empty: No
    std::deque<int> choiceAnswers;                         // empty: the last button
    std::deque<std::optional<QString>> inputAnswers;       // nullopt: Cancel
    std::deque<std::optional<QString>> fileAnswers;        // nullopt: Cancel
    std::deque<std::optional<std::int32_t>> colorAnswers;  // nullopt: Cancel
    // Runs once while the next AskChoice box is open, as the ticks and a sync's end do.
    std::function<void()> duringChoice;

    void ShowMessage(const QString& text) override { messages.push_back(text); }
    bool ConfirmYesNo(const QString& text) override {
        confirmations.push_back(text);
        return pop(confirmAnswers, false);
    }
    Answer AskQuestion(const QString& text, bool withCancel) override {
        questions.push_back(withCancel ? text + QStringLiteral("|cancel") : text);
        return pop(questionAnswers, Answer::No);
    }
    int AskChoice(const QString& text, const QStringList& buttons) override {
        choices.push_back(text + u'|' + buttons.join(u'|'));
        if (duringChoice) {
            const std::function<void()> meanwhile = std::move(duringChoice);
            duringChoice = nullptr;
            meanwhile();
        }
        return pop(choiceAnswers, static_cast<int>(buttons.size()) - 1);
    }
    QString InputBox(const QString& caption, const QString& prompt,
                     const QString& defaultText) override {
        inputPrompts.push_back(caption + u'|' + prompt);
        return pop(inputAnswers, std::optional<QString>()).value_or(defaultText);
    }
    void ErrorBox(const QString& text) override { errors.push_back(text); }
    std::optional<QString> RunFileDialog(QWidget*, FileDialogState& state) override {
        fileDialogs.push_back(state.kind);
        auto answer = pop(fileAnswers, std::optional<QString>());
        if (answer) {
            state.fileName = *answer;
        }
        return answer;
    }
    std::optional<std::int32_t> PickColor(QWidget*, std::int32_t) override {
        return pop(colorAnswers, std::optional<std::int32_t>());
    }

  private:
    template <class T>
    static T pop(std::deque<T>& q, T fallback) {
        if (q.empty()) {
            return fallback;
        }
        T v = q.front();
        q.pop_front();
        return v;
    }
};

}  // namespace orvenda::test
