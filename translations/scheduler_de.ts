<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AboutBox</name>
    <message>
        <source>About kalmo32</source>
        <translation>Über kalmo32</translation>
    </message>
    <message>
        <source>Runs your programs, messages and wake-ups on time.</source>
        <translation>Führt Programme, Nachrichten und Weckrufe pünktlich aus.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CSchedulerDlg</name>
    <message>
        <source>Cannot open VEXALINK.VXD file</source>
        <translation>Die Datei VEXALINK.VXD kann nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Scheduler is still running</source>
        <translation>Zeitplaner läuft weiter</translation>
    </message>
    <message>
        <source>Your events go on. Start Scheduler again to show its window.</source>
        <translation>Ihre Ereignisse laufen weiter. Starten Sie den Zeitplaner erneut, um sein Fenster zu zeigen.</translation>
    </message>
</context>
<context>
    <name>DialogTemplate</name>
    <message>
        <source>Hour</source>
        <translation>Stunde</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minute</translation>
    </message>
    <message>
        <source>AM/PM</source>
        <translation>AM/PM</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>Ereignisse</translation>
    </message>
</context>
<context>
    <name>Notivox</name>
    <message>
        <source>No event number was given, so there is no message to show.</source>
        <translation>Es wurde keine Ereignisnummer angegeben, daher gibt es keine Nachricht anzuzeigen.</translation>
    </message>
    <message>
        <source>Event %1 has no message text in %2.</source>
        <translation>Ereignis %1 hat keinen Nachrichtentext in %2.</translation>
    </message>
    <message>
        <source>Message not found</source>
        <translation>Nachricht nicht gefunden</translation>
    </message>
</context>
<context>
    <name>ProgramStrings</name>
    <message>
        <source>&amp;About kalmo32...</source>
        <translation>&amp;Über kalmo32...</translation>
    </message>
    <message>
        <source>(*.EXE)|*.exe|(*.BAT)|*.bat|(*.PIF)|*.pif|(*.COM)|*.com|</source>
        <translation>(*.EXE)|*.exe|(*.BAT)|*.bat|(*.PIF)|*.pif|(*.COM)|*.com|</translation>
    </message>
    <message>
        <source>Programs|*|</source>
        <translation>Programme|*|</translation>
    </message>
    <message>
        <source>Failed to launch help.</source>
        <translation>Die Hilfe konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Unknown option %s. See scheduler --help.</source>
        <translation>Unbekannte Option %s. Siehe scheduler --help.</translation>
    </message>
    <message>
        <source>The option %s needs a value.</source>
        <translation>Die Option %s braucht einen Wert.</translation>
    </message>
    <message>
        <source>&quot;%1$s&quot; is not a value of %2$s.</source>
        <translation>„%1$s“ ist kein Wert für %2$s.</translation>
    </message>
    <message>
        <source>There is no event %d.</source>
        <translation>Es gibt kein Ereignis %d.</translation>
    </message>
    <message>
        <source>%1$s is not used by an event of the frequency &quot;%2$s&quot;.</source>
        <translation>%1$s wird von einem Ereignis der Häufigkeit „%2$s“ nicht verwendet.</translation>
    </message>
    <message>
        <source>This computer cannot be woken at a set time, so an event cannot wake it or suspend it.</source>
        <translation>Dieser Computer lässt sich nicht zu einer festen Zeit wecken, daher kann ihn kein Ereignis wecken oder in Bereitschaft versetzen.</translation>
    </message>
    <message>
        <source>The text of %1$s may hold at most %2$d bytes.</source>
        <translation>Der Text von %1$s darf höchstens %2$d Bytes lang sein.</translation>
    </message>
    <message>
        <source>The description must be a single line.</source>
        <translation>Die Beschreibung muss aus einer einzigen Zeile bestehen.</translation>
    </message>
    <message>
        <source>%s cannot be given here. See scheduler --help.</source>
        <translation>%s ist hier nicht möglich. Siehe scheduler --help.</translation>
    </message>
    <message>
        <source>Day %1$d is beyond the end of the month, which has %2$d days.</source>
        <translation>Tag %1$d liegt hinter dem Monatsende; der Monat hat %2$d Tage.</translation>
    </message>
    <message>
        <source>&amp;Snooze 10 minutes</source>
        <translation>In 10 Minuten &amp;erinnern</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>%s - Message</source>
        <translation>%s - Nachricht</translation>
    </message>
    <message>
        <source>This message is too long to show whole: only its first %d KB are shown. The whole text is in SCHEDULE.INI.</source>
        <translation>Diese Nachricht ist zu lang, um sie ganz anzuzeigen: Nur die ersten %d KB sind zu sehen. Der ganze Text steht in SCHEDULE.INI.</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <source>The text of %s may not begin or end with a blank: the event file would not keep it. Leave the blank out.</source>
        <translation>Der Text von %s darf nicht mit einem Leerzeichen beginnen oder enden: Die Ereignisdatei würde es nicht behalten. Lassen Sie das Leerzeichen weg.</translation>
    </message>
    <message>
        <source>Your events are in %s.</source>
        <translation>Ihre Ereignisse stehen in %s.</translation>
    </message>
    <message>
        <source>The Scheduler now starts in the notification area with your session (%s).</source>
        <translation>Der Zeitplaner startet jetzt mit Ihrer Sitzung im Infobereich (%s).</translation>
    </message>
    <message>
        <source>The Scheduler no longer starts with your session.</source>
        <translation>Der Zeitplaner startet nicht mehr mit Ihrer Sitzung.</translation>
    </message>
    <message>
        <source>The Scheduler was not set to start with your session.</source>
        <translation>Der Zeitplaner war nicht eingestellt, mit Ihrer Sitzung zu starten.</translation>
    </message>
    <message>
        <source>The autostart entry %1$s could not be changed: %2$s.</source>
        <translation>Der Autostart-Eintrag %1$s konnte nicht geändert werden: %2$s.</translation>
    </message>
    <message>
        <source>There is not enough memory for this request. Nothing was changed.</source>
        <translation>Für diese Anfrage ist nicht genug Speicher vorhanden. Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>Usage: scheduler [/h | --tray]
       scheduler --list | --next
       scheduler --add [--frequency F] [--time HH:MM] [--day D] [--date N] [--month N]
                       [--year YYYY] [--action A] [--wakeup] [--command TEXT]
                       [--description TEXT] [--catch-up]
       scheduler --remove N | --enable N | --disable N
       scheduler --where | --autostart on|off | --history
       scheduler --help | --version

Without a command the Scheduler starts with its window. /h starts it with the window
hidden and no icon; --tray starts it hidden to its icon in the notification area, as OK
hides it.

Commands work on your SCHEDULE.INI, the window&apos;s file: beside the program where its
folder is yours, else in ~/.local/share/scheduler ($XDG_DATA_HOME/scheduler). A running
Scheduler sees their changes at once.
  --where    prints the path of your SCHEDULE.INI
  --list     one line per event: its number, description, frequency, time and next
             moment (YYYY-MM-DD HH:MM, empty when there is none), separated by tabs
  --next     the next event and the next wake-up, one line each; nothing when none
  --add      adds an event, checked as the editor checks it; prints its number
    --frequency  once, hourly, daily, weekdays, weekly or monthly (default: once)
    --time       the time on the 24-hour clock (default: now)
    --day        the weekday of a weekly event: sunday to saturday, or 0 to 6
    --date       the day of the month of a one-time or monthly event (default: today)
    --month      the month of a one-time event, 1 to 12 (default: this month)
    --year       the year of a one-time event, 1980 to 2079 (default: this year)
    --action     program, message, suspend or power (default: program)
    --wakeup     wake the computer for the event
    --command    the command line of a program, or the text of a message
    --description  the description (default: the action&apos;s name)
    --catch-up   run once when missed: performed once after a start or resume
                 when its last moment passed while the Scheduler did not run
  --remove N   deletes event N
  --enable N, --disable N   enables or disables event N
  --history  what was performed, oldest first: when, the event, what it ran, how
             the program ended, and the last lines of its output
  --autostart on|off   starts the Scheduler in the notification area with your
             session, or no longer (your own entry in ~/.config/autostart)

Exit status: 0 done, 1 refused (the reason on standard error), 2 a wrong command line.
</source>
        <translation>Aufruf: scheduler [/h | --tray]
        scheduler --list | --next
        scheduler --add [--frequency F] [--time HH:MM] [--day T] [--date N] [--month N]
                        [--year JJJJ] [--action A] [--wakeup] [--command TEXT]
                        [--description TEXT] [--catch-up]
        scheduler --remove N | --enable N | --disable N
        scheduler --where | --autostart on|off | --history
        scheduler --help | --version

Ohne Befehl startet der Zeitplaner mit seinem Fenster. /h startet ihn mit ausgeblendetem
Fenster und ohne Symbol; --tray startet ihn ausgeblendet mit seinem Symbol im Infobereich,
so wie OK ihn ausblendet.

Die Befehle arbeiten mit Ihrer SCHEDULE.INI, der Datei des Fensters: neben dem Programm,
wenn sein Ordner Ihnen gehört, sonst in ~/.local/share/scheduler ($XDG_DATA_HOME/scheduler).
Ein laufender Zeitplaner sieht ihre Änderungen sofort.
  --where    gibt den Pfad Ihrer SCHEDULE.INI aus
  --list     eine Zeile je Ereignis: Nummer, Beschreibung, Häufigkeit, Zeit und nächster
             Zeitpunkt (YYYY-MM-DD HH:MM, leer, wenn es keinen gibt), durch Tabulatoren
             getrennt
  --next     das nächste Ereignis und das nächste Wecken, je eine Zeile; nichts, wenn es
             keine gibt
  --add      fügt ein Ereignis hinzu, geprüft wie im Editor; gibt seine Nummer aus
    --frequency  once, hourly, daily, weekdays, weekly oder monthly (Vorgabe: once)
    --time       die Uhrzeit im 24-Stunden-Format (Vorgabe: jetzt)
    --day        der Wochentag eines wöchentlichen Ereignisses: sunday bis saturday
                 oder 0 bis 6
    --date       der Monatstag eines einmaligen oder monatlichen Ereignisses
                 (Vorgabe: heute)
    --month      der Monat eines einmaligen Ereignisses, 1 bis 12 (Vorgabe: dieser Monat)
    --year       das Jahr eines einmaligen Ereignisses, 1980 bis 2079
                 (Vorgabe: dieses Jahr)
    --action     program, message, suspend oder power (Vorgabe: program)
    --wakeup     den Computer für das Ereignis wecken
    --command    die Befehlszeile eines Programms oder der Text einer Nachricht
    --description  die Beschreibung (Vorgabe: der Name der Aktion)
    --catch-up   einmal nachholen, wenn verpasst: einmal nach einem Start oder Aufwachen
                 ausgeführt, wenn sein letzter Zeitpunkt verstrich, während der Zeitplaner
                 nicht lief
  --remove N   löscht Ereignis N
  --enable N, --disable N   aktiviert oder deaktiviert Ereignis N
  --history  was ausgeführt wurde, das Älteste zuerst: wann, das Ereignis, was es startete,
             wie das Programm endete, und die letzten Zeilen seiner Ausgabe
  --autostart on|off   startet den Zeitplaner mit Ihrer Sitzung im Infobereich, oder
             nicht mehr (Ihr eigener Eintrag in ~/.config/autostart)

Rückgabewert: 0 erledigt, 1 abgelehnt (der Grund steht auf der Standardfehlerausgabe),
2 eine falsche Befehlszeile.
</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>&amp;Restore</source>
        <translation>&amp;Wiederherstellen</translation>
    </message>
    <message>
        <source>Mi&amp;nimize</source>
        <translation>Mi&amp;nimieren</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
</context>
<context>
    <name>TextLibrary</name>
    <message>
        <source>Scheduler</source>
        <comment>1601</comment>
        <translation>Zeitplaner</translation>
    </message>
    <message>
        <source>This event belongs to the Scheduler itself and cannot be edited. You can copy it and change the copy.</source>
        <comment>1602</comment>
        <translation>Dieses Ereignis gehört zum Zeitplaner selbst und kann nicht bearbeitet werden. Sie können es kopieren und die Kopie ändern.</translation>
    </message>
    <message>
        <source>Sunday</source>
        <comment>1603</comment>
        <translation>Sonntag</translation>
    </message>
    <message>
        <source>Monday</source>
        <comment>1604</comment>
        <translation>Montag</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <comment>1605</comment>
        <translation>Dienstag</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <comment>1606</comment>
        <translation>Mittwoch</translation>
    </message>
    <message>
        <source>Thursday</source>
        <comment>1607</comment>
        <translation>Donnerstag</translation>
    </message>
    <message>
        <source>Friday</source>
        <comment>1608</comment>
        <translation>Freitag</translation>
    </message>
    <message>
        <source>Saturday</source>
        <comment>1609</comment>
        <translation>Samstag</translation>
    </message>
    <message>
        <source>January</source>
        <comment>1610</comment>
        <translation>Januar</translation>
    </message>
    <message>
        <source>February</source>
        <comment>1611</comment>
        <translation>Februar</translation>
    </message>
    <message>
        <source>March</source>
        <comment>1612</comment>
        <translation>März</translation>
    </message>
    <message>
        <source>April</source>
        <comment>1613</comment>
        <translation>April</translation>
    </message>
    <message>
        <source>May</source>
        <comment>1614</comment>
        <translation>Mai</translation>
    </message>
    <message>
        <source>June</source>
        <comment>1615</comment>
        <translation>Juni</translation>
    </message>
    <message>
        <source>July</source>
        <comment>1616</comment>
        <translation>Juli</translation>
    </message>
    <message>
        <source>August</source>
        <comment>1617</comment>
        <translation>August</translation>
    </message>
    <message>
        <source>September</source>
        <comment>1618</comment>
        <translation>September</translation>
    </message>
    <message>
        <source>October</source>
        <comment>1619</comment>
        <translation>Oktober</translation>
    </message>
    <message>
        <source>November</source>
        <comment>1620</comment>
        <translation>November</translation>
    </message>
    <message>
        <source>December</source>
        <comment>1621</comment>
        <translation>Dezember</translation>
    </message>
    <message>
        <source>Once</source>
        <comment>1622</comment>
        <translation>Einmalig</translation>
    </message>
    <message>
        <source>Every hour</source>
        <comment>1623</comment>
        <translation>Stündlich</translation>
    </message>
    <message>
        <source>Every day</source>
        <comment>1624</comment>
        <translation>Täglich</translation>
    </message>
    <message>
        <source>Every weekday</source>
        <comment>1625</comment>
        <translation>Montag–Freitag</translation>
    </message>
    <message>
        <source>Every week</source>
        <comment>1626</comment>
        <translation>Wöchentlich</translation>
    </message>
    <message>
        <source>Every month</source>
        <comment>1627</comment>
        <translation>Monatlich</translation>
    </message>
    <message>
        <source>Frequency</source>
        <comment>1628</comment>
        <translation>Häufigkeit</translation>
    </message>
    <message>
        <source>Time</source>
        <comment>1629</comment>
        <translation>Uhrzeit</translation>
    </message>
    <message>
        <source>Day of month</source>
        <comment>1630</comment>
        <translation>Monatstag</translation>
    </message>
    <message>
        <source>Weekday</source>
        <comment>1631</comment>
        <translation>Wochentag</translation>
    </message>
    <message>
        <source>Month</source>
        <comment>1632</comment>
        <translation>Monat</translation>
    </message>
    <message>
        <source>Year</source>
        <comment>1633</comment>
        <translation>Jahr</translation>
    </message>
    <message>
        <source>Description</source>
        <comment>1634</comment>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Run a program</source>
        <comment>1635</comment>
        <translation>Programm starten</translation>
    </message>
    <message>
        <source>Show a message</source>
        <comment>1636</comment>
        <translation>Nachricht anzeigen</translation>
    </message>
    <message>
        <source>Suspend the computer</source>
        <comment>1637</comment>
        <translation>Computer in Bereitschaft versetzen</translation>
    </message>
    <message>
        <source>&amp;Wake the computer for this event</source>
        <comment>1638</comment>
        <translation>&amp;Computer für dieses Ereignis wecken</translation>
    </message>
    <message>
        <source>Command line:</source>
        <comment>1639</comment>
        <translation>Befehlszeile:</translation>
    </message>
    <message>
        <source>Message:</source>
        <comment>1640</comment>
        <translation>Nachricht:</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <comment>1641</comment>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <comment>1642</comment>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <comment>1643</comment>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <comment>1644</comment>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Browse</source>
        <comment>1646</comment>
        <translation>&amp;Durchsuchen</translation>
    </message>
    <message>
        <source>Action</source>
        <comment>1647</comment>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>AM</source>
        <comment>1648</comment>
        <translation>AM</translation>
    </message>
    <message>
        <source>PM</source>
        <comment>1649</comment>
        <translation>PM</translation>
    </message>
    <message>
        <source>When</source>
        <comment>1650</comment>
        <translation>Zeitpunkt</translation>
    </message>
    <message>
        <source>Event</source>
        <comment>1651</comment>
        <translation>Ereignis</translation>
    </message>
    <message>
        <source>Events run at their time while the Scheduler is open, minimised or hidden in the notification area. Select an event to edit, copy, enable, disable or delete it.</source>
        <comment>1654</comment>
        <translation>Ereignisse werden zu ihrer Zeit ausgeführt, solange der Zeitplaner geöffnet, minimiert oder im Infobereich ausgeblendet ist. Wählen Sie ein Ereignis aus, um es zu bearbeiten, kopieren, aktivieren, deaktivieren oder löschen.</translation>
    </message>
    <message>
        <source>Disa&amp;ble</source>
        <comment>1656</comment>
        <translation>&amp;Deaktivieren</translation>
    </message>
    <message>
        <source>Disabled</source>
        <comment>1657</comment>
        <translation>Deaktiviert</translation>
    </message>
    <message>
        <source>New &amp;power event</source>
        <comment>1658</comment>
        <translation>Neues &amp;Weckereignis</translation>
    </message>
    <message>
        <source>Do you really want to delete the selected event?</source>
        <comment>1659</comment>
        <translation>Möchten Sie das ausgewählte Ereignis wirklich löschen?</translation>
    </message>
    <message>
        <source>Suspend</source>
        <comment>1660</comment>
        <translation>Bereitschaft</translation>
    </message>
    <message>
        <source>The computer will be suspended in one minute. Press Cancel to keep it running.</source>
        <comment>1661</comment>
        <translation>Der Computer wird in einer Minute in Bereitschaft versetzt. Klicken Sie auf „Abbrechen“, damit er weiterläuft.</translation>
    </message>
    <message>
        <source>Delete event</source>
        <comment>1662</comment>
        <translation>Ereignis löschen</translation>
    </message>
    <message>
        <source>minutes past every hour</source>
        <comment>1663</comment>
        <translation>Min. nach jeder Stunde</translation>
    </message>
    <message>
        <source>Events are still scheduled. Once the Scheduler is closed they will not run. Close it anyway?</source>
        <comment>1664</comment>
        <translation>Es sind noch Ereignisse geplant. Wenn der Zeitplaner geschlossen ist, werden sie nicht ausgeführt. Trotzdem schließen?</translation>
    </message>
    <message>
        <source>The event could not be deleted.</source>
        <comment>1666</comment>
        <translation>Das Ereignis konnte nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>A one-time event came due while the Scheduler was not running. It has been disabled.</source>
        <comment>1667</comment>
        <translation>Ein einmaliges Ereignis wurde fällig, während der Zeitplaner nicht lief. Es wurde deaktiviert.</translation>
    </message>
    <message>
        <source>The program of the command line cannot be found. Check its name and folder.</source>
        <comment>1668</comment>
        <translation>Das Programm in der Befehlszeile wurde nicht gefunden. Prüfen Sie Namen und Ordner.</translation>
    </message>
    <message>
        <source>The time of this one-time event has already passed. Choose a time in the future.</source>
        <comment>1669</comment>
        <translation>Der Zeitpunkt dieses einmaligen Ereignisses ist bereits vorbei. Wählen Sie einen Zeitpunkt in der Zukunft.</translation>
    </message>
    <message>
        <source>Schedule</source>
        <comment>1670</comment>
        <translation>Zeitplan</translation>
    </message>
    <message>
        <source>Your events could not be saved to %s: %s. Changes made now will be lost until the file can be written again.</source>
        <comment>1671</comment>
        <translation>Ihre Ereignisse konnten nicht in %s gespeichert werden: %s. Änderungen, die Sie jetzt vornehmen, gehen verloren, bis die Datei wieder geschrieben werden kann.</translation>
    </message>
    <message>
        <source>day %s</source>
        <comment>1672</comment>
        <translation>am %s.</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>10000</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>10010</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>10030</comment>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>The events in %s are not used: %s. Nothing in the file is performed or changed. %s</source>
        <comment>1673</comment>
        <translation>Die Ereignisse in %s werden nicht verwendet: %s. Nichts aus der Datei wird ausgeführt oder geändert. %s</translation>
    </message>
    <message>
        <source>Replace it by a regular file.</source>
        <comment>1674</comment>
        <translation>Ersetzen Sie sie durch eine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>Make it smaller than 64 MB.</source>
        <comment>1675</comment>
        <translation>Machen Sie sie kleiner als 64 MB.</translation>
    </message>
    <message>
        <source>Keep the program in a folder of your own that only you may change (chmod go-w %s).</source>
        <comment>1676</comment>
        <translation>Legen Sie das Programm in einen eigenen Ordner, den nur Sie ändern dürfen (chmod go-w %s).</translation>
    </message>
    <message>
        <source>Make it your own file (chown) or remove it.</source>
        <comment>1677</comment>
        <translation>Machen Sie sie zu Ihrer eigenen Datei (chown) oder entfernen Sie sie.</translation>
    </message>
    <message>
        <source>Let only yourself change it (chmod go-w %s).</source>
        <comment>1678</comment>
        <translation>Erlauben Sie nur sich selbst, sie zu ändern (chmod go-w %s).</translation>
    </message>
    <message>
        <source>The program of %s was not started: its command line is %zu bytes long, and a command line may hold at most %zu. A shortened line would start another command. Shorten the command line in the editor.</source>
        <comment>1679</comment>
        <translation>Das Programm von %s wurde nicht gestartet: Seine Befehlszeile ist %zu Bytes lang, eine Befehlszeile darf aber höchstens %zu enthalten. Eine gekürzte Zeile würde einen anderen Befehl starten. Kürzen Sie die Befehlszeile im Editor.</translation>
    </message>
    <message>
        <source>The program of %s was not started: its command line holds a line break. Only one program is started, without a shell, so the lines after the first would become its arguments. Put the commands in a script and give the script as the command line.</source>
        <comment>1680</comment>
        <translation>Das Programm von %s wurde nicht gestartet: Seine Befehlszeile enthält einen Zeilenumbruch. Gestartet wird nur ein Programm, ohne Shell, daher würden die Zeilen nach der ersten zu seinen Argumenten. Schreiben Sie die Befehle in ein Skript und geben Sie das Skript als Befehlszeile an.</translation>
    </message>
    <message>
        <source>event %d</source>
        <comment>1681</comment>
        <translation>Ereignis %d</translation>
    </message>
    <message>
        <source>Another program changed or deleted this event while you edited it, so your changes were not saved. Press OK to save what you entered as a new event, or Cancel to go back to the editor.</source>
        <comment>1690</comment>
        <translation>Ein anderes Programm hat dieses Ereignis geändert oder gelöscht, während Sie es bearbeitet haben; Ihre Änderungen wurden darum nicht gespeichert. Wählen Sie OK, um Ihre Eingaben als neues Ereignis zu speichern, oder Abbrechen, um zum Editor zurückzukehren.</translation>
    </message>
    <message>
        <source>Another program changed or deleted this event meanwhile. Nothing was changed; the list now shows the events as they are.</source>
        <comment>1691</comment>
        <translation>Ein anderes Programm hat dieses Ereignis inzwischen geändert oder gelöscht. Es wurde nichts geändert; die Liste zeigt jetzt die Ereignisse, wie sie sind.</translation>
    </message>
    <message>
        <source>The Scheduler ended while it was starting the events below. They may not have started; please check them:
%s</source>
        <comment>1692</comment>
        <translation>Der Scheduler wurde beendet, während er die folgenden Ereignisse startete. Sie wurden möglicherweise nicht gestartet; bitte prüfen Sie sie:
%s</translation>
    </message>
    <message>
        <source>Make it readable for yourself (chmod u+r %s).</source>
        <comment>1693</comment>
        <translation>Machen Sie sie für sich lesbar (chmod u+r %s).</translation>
    </message>
    <message>
        <source>event %d, &quot;%s&quot;</source>
        <comment>1682</comment>
        <translation>Ereignis %d, „%s“</translation>
    </message>
    <message>
        <source>En&amp;able</source>
        <comment>1655</comment>
        <translation>&amp;Aktivieren</translation>
    </message>
    <message>
        <source>Run once when &amp;missed</source>
        <comment>1740</comment>
        <translation>Einmal nachholen, wenn &amp;verpasst</translation>
    </message>
    <message>
        <source>%1$s ended with status %2$d.</source>
        <comment>1741</comment>
        <translation>%1$s endete mit dem Rückgabewert %2$d.</translation>
    </message>
</context>
</TS>
