"""Another CalDAV client on the same calendar, through Python's caldav package.

    caldav_peer.py add URL USER PASSWORD UID SUMMARY DTSTART   (DTSTART as 20270115T100000)
    caldav_peer.py list URL USER PASSWORD                      (one "DTSTART|SUMMARY" a line)
    caldav_peer.py meeting URL USER PASSWORD UID TZID DTSTART  (a meeting as clients write them)
    caldav_peer.py weekly URL USER PASSWORD UID TZID DTSTART   (six weeks of it)
    caldav_peer.py show URL USER PASSWORD UID                  (what the peer reads of it)
    caldav_peer.py resources URL USER PASSWORD                 (one "UID VEVENTS" a resource)
    caldav_peer.py retitle URL USER PASSWORD UID SUMMARY       (the series' own SUMMARY changed)
    caldav_peer.py exclude URL USER PASSWORD UID DATETIME      (one occurrence deleted, as phones do)
"""
import datetime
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
    elif command in ("meeting", "weekly"):
        uid, tzid, start = argv[5:8]
        rule = "RRULE:FREQ=WEEKLY;COUNT=6\r\n" if command == "weekly" else ""
        text = (
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//test//EN\r\n"
            "BEGIN:VEVENT\r\nUID:%s\r\nDTSTAMP:20260101T000000Z\r\n"
            "DTSTART;TZID=%s:%s\r\nDURATION:PT1H\r\n%sSUMMARY:Planning\r\n"
            "DESCRIPTION:Agenda\r\nLOCATION:Room 4\r\nCATEGORIES:WORK,TEAM\r\n"
            "ORGANIZER:mailto:lead@example.org\r\n"
            "ATTENDEE;CN=Eva;PARTSTAT=ACCEPTED:mailto:eva@example.org\r\n"
            "X-PEER-FLAG:kept\r\n"
            "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Soon\r\nTRIGGER:-PT30M\r\n"
            "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n" % (uid, tzid, start, rule)
        )
        cal.save_event(text)
    elif command == "show":
        uid = argv[5]
        event = cal.event_by_uid(uid)
        parsed = icalendar.Calendar.from_ical(event.data)
        for component in parsed.walk("VEVENT"):
            start = component["DTSTART"]
            tzid = start.params.get("TZID", "floating")
            line = ["DTSTART=%s;%s" % (tzid, start.dt.strftime("%Y%m%dT%H%M%S"))]
            if "RECURRENCE-ID" in component:
                line.append("RECURRENCE-ID=%s" % component.decoded("RECURRENCE-ID").strftime("%Y%m%dT%H%M"))
            for name in ("DURATION", "SUMMARY", "DESCRIPTION", "LOCATION", "ORGANIZER", "ATTENDEE",
                         "X-PEER-FLAG", "RRULE"):
                if name in component:
                    value = component[name]
                    line.append("%s=%s" % (name, value.to_ical().decode()))
            if "CATEGORIES" in component:
                cats = component["CATEGORIES"]
                cats = cats if isinstance(cats, list) else [cats]
                line.append("CATEGORIES=%s" % ",".join(str(c) for x in cats for c in x.cats))
            if "EXDATE" in component:
                dates = component["EXDATE"]
                dates = dates if isinstance(dates, list) else [dates]
                days = sorted(d.dt.strftime("%Y%m%dT%H%M") for x in dates for d in x.dts)
                line.append("EXDATE=%s" % ",".join(days))
            for alarm in component.walk("VALARM"):
                line.append("ALARM=%s" % alarm["TRIGGER"].to_ical().decode())
            print(" ".join(line))
    elif command == "resources":
        lines = []
        for event in cal.events():
            parsed = icalendar.Calendar.from_ical(event.data)
            events = list(parsed.walk("VEVENT"))
            lines.append("%s %d" % (events[0]["UID"], len(events)))
        for line in sorted(lines):
            print(line)
    elif command == "retitle":
        uid, summary = argv[5:7]
        event = cal.event_by_uid(uid)
        parsed = icalendar.Calendar.from_ical(event.data)
        for component in parsed.walk("VEVENT"):
            if "RECURRENCE-ID" not in component:
                component["SUMMARY"] = icalendar.vText(summary)
        event.data = parsed.to_ical().decode()
        event.save()
    elif command == "exclude":
        uid, when = argv[5:7]
        event = cal.event_by_uid(uid)
        parsed = icalendar.Calendar.from_ical(event.data)
        for component in parsed.walk("VEVENT"):
            if "RECURRENCE-ID" not in component:
                day = datetime.datetime.strptime(when, "%Y%m%dT%H%M%S")
                component.add("EXDATE", day)
        event.data = parsed.to_ical().decode()
        event.save()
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
