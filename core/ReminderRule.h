#pragma once
// The reminder timer's tick as a pure function: countdown, label, renewed choice, which reminder
// is due and which conversion failure to report. The window runs it and performs the result.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/EventRecord.h"
#include "core/Moment.h"
#include "core/NextEvent.h"
#include "core/ReminderLead.h"

namespace orvenda {

enum class ReminderKind { Text, Sound, Program };

// Early comes at the lead before the event; a snoozed one as long after the press as asked.
enum class ReminderWhen { Early, AtTime, Snoozed };

// What earlier ticks saw of one choice, identified by its moment and text together.
struct ReminderMemory {
    bool valid = false;
    Moment moment = 0.0;
    std::string record;
    std::int64_t leadSeen = 0;  // the lead sawAboveLead was seen against
    bool sawAboveLead = false;  // some tick of this choice had SecondsLeft above that lead
    bool sawAbove0 = false;     // some tick of this choice had SecondsLeft > 0
    bool earlyDone = false;
    bool atTimeDone = false;
};

// Which list generation's conversion failure has already been shown.
struct ErrorMemory {
    bool reported = false;
    std::uint64_t generation = 0;
};

struct TickMemory {
    ReminderMemory reminder;
    ErrorMemory error;
};

struct DueReminder {
    ReminderWhen when = ReminderWhen::AtTime;
    std::string text;    // ReminderText of the record it is for, taken before the choice is renewed
    std::string record;  // that record itself
};

struct TickResult {
    std::int64_t secondsLeft = 0;         // SecondsLeft of this tick, from the choice it began with
    std::optional<std::string> label;     // caption Label1 takes; none leaves it
    std::optional<DueReminder> reminder;  // deliver this reminder by the kind in force
    std::optional<std::string> errorToShow;  // ConversionError message to show in the error box
};

// One tick at now. SecondsLeft comes from choice as it stands; a negative one renews the choice
// with ChooseNextEvent. The label is set when eventList holds records and the renewal did not
// fail. Each choice gets its early and its at-time reminder once (DecideReminder);
// none is delivered while eventList is empty, and one whose tick falls then is not made up. A
// conversion failure is reported once per listGeneration, which the caller bumps whenever
// eventList changes; it skips the label but not a reminder already due for the old choice.
TickResult RunTick(RecordsView eventList, std::uint64_t listGeneration, Moment now,
                   NextEventChoice& choice, TickMemory& memory, ReminderSpan lead = kDefaultLead);

// The reminder due this tick for choice at secondsLeft, updating memory (reset when the choice
// changes): early at the lead's seconds L, or in 1..L-1 after a tick of this choice above L (with
// the same lead); at-time at 0, or below 0 after a tick above 0; each at most once per choice.
std::optional<ReminderWhen> DecideReminder(std::int64_t secondsLeft, const NextEventChoice& choice,
                                           ReminderMemory& memory,
                                           ReminderSpan lead = kDefaultLead);

// The kind that reaches the user: a program reminder without a program to start (none picked,
// or the picked one failed to start) shows the text box instead; other kinds stand.
ReminderKind ChooseDelivery(ReminderKind kind, bool haveProgram);

inline constexpr std::string_view kReminderSoundName = "I:\\21.wav";

#ifdef _WIN32
inline constexpr bool kRunsOnWindows = true;
#else
inline constexpr bool kRunsOnWindows = false;
#endif

// Where soundName is looked up: on Windows the name as it stands; elsewhere its file name
// (what follows the last "\", "/" or ":") in programFolder, which ends with "/".
std::string SoundFilePath(std::string_view soundName, std::string_view programFolder,
                          bool onWindows = kRunsOnWindows);
// The same for the fixed reminder sound "I:\21.wav".
std::string SoundFilePath(std::string_view programFolder);
// The reminder sound to play: the one in programFolder when it is there, else the one installed
// in dataFolder, else the program folder's name all the same (which then plays the chime).
std::string ChooseSoundFile(std::string_view programFolder, std::string_view dataFolder,
                            const std::function<bool(const std::string&)>& exists);
// What a reminder's sound is called where the desktop lists what plays: "Напоминание: " and the
// record's theme without the blanks around it, or "Напоминание" alone for a blank theme
// (Windows-1251).
std::string ReminderSoundTitle(std::string_view record);

}  // namespace orvenda
