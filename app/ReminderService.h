#pragma once
// kestor --reminders: the reminder service, with no window. It follows the lists saved with
// "Напоминать, когда программа закрыта" on, gives their reminders as desktop notifications
// (snooze and Открыть too), sleeps until the next due moment, and ends when the item is off.

namespace orvenda {

// Runs the service until the item is turned off or the session ends; the exit status.
int RunReminderService(int argc, char* argv[]);

}  // namespace orvenda
