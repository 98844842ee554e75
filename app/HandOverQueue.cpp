#include "app/HandOverQueue.h"

#include <QApplication>

#include "platform/Guard.h"
#include "ui/KestorUnit.h"

namespace orvenda {

HandOverQueue::HandOverQueue(TForm1& form, QObject* parent) : QObject(parent), form_(form) {
    retry_.setSingleShot(true);
    retry_.setInterval(250);
    connect(&retry_, &QTimer::timeout, this, [this] { runNext(); });
}

void HandOverQueue::Take(const QString& file) {
    pending_.append({false, file});
    if (!retry_.isActive()) {
        retry_.start(0);
    }
}

void HandOverQueue::TakePhrase(const QString& phrase) {
    pending_.append({true, phrase});
    if (!retry_.isActive()) {
        retry_.start(0);
    }
}

void HandOverQueue::runNext() {
    if (pending_.isEmpty()) {
        return;
    }
    if (QApplication::activeModalWidget() != nullptr || LongWork::Running()) {
        retry_.start(250);  // a box, a dialog or a long read is open: its command goes on
        return;
    }
    if (form_.EditorShown()) {
        // The window comes up at once; the file opens once the editor is closed.
        if (!raisedForEditor_) {
            raisedForEditor_ = true;
            form_.BringToFront();
        }
        retry_.start(250);
        return;
    }
    raisedForEditor_ = false;
    const Request request = pending_.takeFirst();
    form_.BringToFront();
    if (request.phrase) {
        Guarded([&] { form_.AddQuickPhrase(request.text); });
    } else if (!request.text.isEmpty()) {
        Guarded([&] { form_.OpenFileExecute(request.text); });
    }
    if (!pending_.isEmpty()) {
        retry_.start(0);
    }
}

}  // namespace orvenda
