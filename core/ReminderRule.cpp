#include "core/ReminderRule.h"

#include <string>

#include "core/ConversionError.h"
#include "core/EventRecord.h"

namespace orvenda {

std::optional<ReminderWhen> DecideReminder(std::int64_t secondsLeft, const NextEventChoice& choice,
                                           ReminderMemory& memory, ReminderSpan lead) {
    if (!memory.valid || memory.moment != choice.moment || memory.record != choice.record) {
        memory = ReminderMemory{};
        memory.valid = true;
        memory.moment = choice.moment;
        memory.record = choice.record;
    }
    const std::int64_t leadSeconds = lead.Seconds();
    if (memory.leadSeen != leadSeconds) {
        // A lead picked while the choice runs counts from the ticks that see it.
        memory.leadSeen = leadSeconds;
        memory.sawAboveLead = false;
    }
    std::optional<ReminderWhen> due;
    // A tick that steps over the lead (or over 0) still reminds, but only when this choice was
    // seen before that mark: an event added four minutes ahead gets no five-minute reminder, and
    // an event that was already past when chosen gets none at all.
    if (!memory.earlyDone &&
        (secondsLeft == leadSeconds ||
         (secondsLeft > 0 && secondsLeft < leadSeconds && memory.sawAboveLead))) {
        memory.earlyDone = true;
        due = ReminderWhen::Early;
    } else if (!memory.atTimeDone && (secondsLeft == 0 || (secondsLeft < 0 && memory.sawAbove0))) {
        memory.atTimeDone = true;
        due = ReminderWhen::AtTime;
    }
    if (secondsLeft > leadSeconds) {
        memory.sawAboveLead = true;
    }
    if (secondsLeft > 0) {
        memory.sawAbove0 = true;
    }
    return due;
}

TickResult RunTick(RecordsView eventList, std::uint64_t listGeneration, Moment now,
                   NextEventChoice& choice, TickMemory& memory, ReminderSpan lead) {
    TickResult result;
    result.secondsLeft = SecondsBetween(now, choice.moment);

    // Decided on every tick, so a reminder whose tick falls while the list is empty is spent
    // rather than delivered hours late once a list is opened again.
    if (const auto when = DecideReminder(result.secondsLeft, choice, memory.reminder, lead)) {
        result.reminder = DueReminder{*when, ReminderText(choice.record), choice.record};
    }

    bool renewFailed = false;
    if (result.secondsLeft < 0) {
        try {
            ChooseNextEvent(eventList, now, choice);
        } catch (const ConversionError& e) {
            renewFailed = true;
            if (!memory.error.reported || memory.error.generation != listGeneration) {
                memory.error.reported = true;
                memory.error.generation = listGeneration;
                result.errorToShow = e.what();
            }
        }
    }

    if (eventList.empty()) {
        result.reminder.reset();
        return result;
    }
    // A failed renewal skips the label, but the reminder belongs to the event the tick began
    // with: dropping it here would lose it for good once the choice moves on.
    if (!renewFailed) {
        result.label = std::to_string(result.secondsLeft);
    }
    return result;
}

ReminderKind ChooseDelivery(ReminderKind kind, bool haveProgram) {
    if (kind == ReminderKind::Program && !haveProgram) {
        return ReminderKind::Text;
    }
    return kind;
}

std::string SoundFilePath(std::string_view soundName, std::string_view programFolder,
                          bool onWindows) {
    if (onWindows) {
        return std::string(soundName);
    }
    const auto cut = soundName.find_last_of("\\/:");
    const std::string_view fileName =
        cut == std::string_view::npos ? soundName : soundName.substr(cut + 1);
    std::string path(programFolder);
    path += fileName;
    return path;
}

std::string SoundFilePath(std::string_view programFolder) {
    return SoundFilePath(kReminderSoundName, programFolder);
}

std::string ChooseSoundFile(std::string_view programFolder, std::string_view dataFolder,
                            const std::function<bool(const std::string&)>& exists) {
    std::string beside = SoundFilePath(programFolder);
    if (kRunsOnWindows || exists(beside)) {
        return beside;
    }
    std::string installed = SoundFilePath(dataFolder);
    return exists(installed) ? installed : beside;
}

std::string ReminderSoundTitle(std::string_view record) {
    std::string title = "\xCD\xE0\xEF\xEE\xEC\xE8\xED\xE0\xED\xE8\xE5";  // Напоминание
    std::string_view theme = RecordTheme(record);
    while (!theme.empty() && (theme.back() == ' ' || theme.back() == '\t')) {
        theme.remove_suffix(1);
    }
    while (!theme.empty() && (theme.front() == ' ' || theme.front() == '\t')) {
        theme.remove_prefix(1);
    }
    if (!theme.empty()) {
        title.append(": ").append(theme);
    }
    return title;
}

}  // namespace orvenda
