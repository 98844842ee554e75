"""Another CalDAV client on the same calendar, through Python's caldav package.

    caldav_peer.py add URL USER PASSWORD UID SUMMARY DTSTART   (DTSTART as 20270115T100000)
    caldav_peer.py list URL USER PASSWORD                      (one "DTSTART|SUMMARY" a line)
"""
import sys

import caldav
import icalendar


def calendar(url, user, password):
    client = caldav.DAVClient(url=url, username=user, password=password)
    return caldav.Calendar(client=client, url=url)


def main(argv):
    command, url, user, password = argv[1:5]
    cal = calendar(url, user, password)
    if command == "add":
        uid, summary, start = argv[5:8]
        text = (
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//test//EN\r\n"
            "BEGIN:VEVENT\r\nUID:%s\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:%s\r\n"
            "DURATION:PT1H\r\nSUMMARY:%s\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
            % (uid, start, summary)
        )
        cal.save_event(text)
    elif command == "list":
        lines = []
        for event in cal.events():
            for component in icalendar.Calendar.from_ical(event.data).walk("VEVENT"):
                start = component.decoded("DTSTART").strftime("%Y%m%dT%H%M%S")
                lines.append("%s|%s" % (start, component.get("SUMMARY")))
        for line in sorted(lines):
            print(line)
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
