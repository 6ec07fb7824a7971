<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>AccessBanner</name>
    <message>
        <source>Allow Full Disk Access for complete results</source>
        <translation>Allow reading every folder for complete results</translation>
    </message>
    <message>
        <source>macOS hides Trash, device backups, Mail, and some app data until you allow it. In System Settings › Privacy &amp; Security › Full Disk Access, turn on Vellumo, then choose Quit &amp; Reopen. Vellumo only reads sizes; nothing leaves your Mac.</source>
        <translation>Some folders in your home can’t be read with your permissions, so the Trash, device backups, Mail, and some app data may be left out. Give your account read access to them, then choose Check again. Vellumo only reads sizes; nothing leaves your computer.</translation>
    </message>
</context>
<context>
    <name>ActivityModel</name>
    <message>
        <source>. It may have already exited or be protected by macOS.</source>
        <translation>. It may have already exited or be protected by the system.</translation>
    </message>
</context>
<context>
    <name>ActivityView</name>
    <message>
        <source>Reveal in Finder</source>
        <translation>Show in File Manager</translation>
    </message>
</context>
<context>
    <name>AppModel</name>
    <message>
        <source> is owned by the system or another user. Drag it to the Trash in Finder, which can ask for your password.</source>
        <translation> is owned by the system or another user. Drag it to the Trash in your file manager, which can ask for your password.</translation>
    </message>
</context>
<context>
    <name>BrowserRules</name>
    <message>
        <source>Protected by macOS; can’t be removed here</source>
        <translation>Protected by the system; can’t be removed here</translation>
    </message>
    <message>
        <source>Reveal in Finder</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>” in the Spotlight index. Tick “Include hidden and Library folders” to search everywhere.</source>
        <translation>” in the file index. Tick “Include hidden and app data folders” to search everywhere.</translation>
    </message>
</context>
<context>
    <name>BrowserView</name>
    <message>
        <source>Reveal in Finder</source>
        <translation>Show in File Manager</translation>
    </message>
</context>
<context>
    <name>CleanupCategory</name>
    <message>
        <source>Local device backups made by Finder. A backup may be your only copy of that device's data. Remove only backups you no longer need.</source>
        <translation>Local device backups made by your file manager. A backup may be your only copy of that device's data. Remove only backups you no longer need.</translation>
    </message>
</context>
<context>
    <name>DetailedExplanationView</name>
    <message>
        <source>Apple Intelligence explains what this is, what it does, and what happens if you delete it. Written on this Mac; nothing is sent anywhere.</source>
        <translation>The local model explains what this is, what it does, and what happens if you delete it. Written on this computer; nothing is sent anywhere.</translation>
    </message>
    <message>
        <source>Apple Intelligence is writing…</source>
        <translation>The local model is writing…</translation>
    </message>
    <message>
        <source>Written by Apple Intelligence on this Mac. It can make mistakes; the safety rating above comes from Vellumo’s checks.</source>
        <translation>Written by the local model on this computer. It can make mistakes; the safety rating above comes from Vellumo’s checks.</translation>
    </message>
</context>
<context>
    <name>DetailedExplanations</name>
    <message>
        <source>Apple Intelligence declined to explain this item. The safety rating above still applies.</source>
        <translation>The local model declined to explain this item. The safety rating above still applies.</translation>
    </message>
    <message>
        <source>Apple Intelligence doesn’t support your Mac’s language yet.</source>
        <translation>The local model doesn’t support your computer’s language yet.</translation>
    </message>
    <message>
        <source>Apple Intelligence is busy. Try again in a moment.</source>
        <translation>The local model is busy. Try again in a moment.</translation>
    </message>
    <message>
        <source>Apple Intelligence is still downloading its model. Detailed explanations will work once it’s ready.</source>
        <translation>The local model server is still downloading its model. Detailed explanations will work once it’s ready.</translation>
    </message>
    <message>
        <source>Apple Intelligence isn’t available right now. Check that it’s turned on in System Settings.</source>
        <translation>The local model isn’t available right now. Check that it’s running on this computer.</translation>
    </message>
</context>
<context>
    <name>FeedbackSettings</name>
    <message>
        <source>Includes your app version and macOS version so we can reproduce problems. Nothing else about your Mac is sent.</source>
        <translation>Includes your app version and system version so we can reproduce problems. Nothing else about your computer is sent.</translation>
    </message>
</context>
<context>
    <name>FindPanel</name>
    <message>
        <source>Also walks folders Spotlight skips, such as ~/Library and hidden folders. Slower, but finds everything.</source>
        <translation>Also walks folders the file index skips, such as ~/.config and other hidden folders. Slower, but finds everything.</translation>
    </message>
    <message>
        <source>Include hidden and Library folders</source>
        <translation>Include hidden and app data folders</translation>
    </message>
</context>
<context>
    <name>GeneralSettings</name>
    <message>
        <source> You'll be alerted when your Mac is %1.</source>
        <translation> You'll be alerted when your computer is %1.</translation>
    </message>
    <message>
        <source>Notifications need the installed app (dist/Vellumo.app or a signed build). Until then, the menu bar icon changes to a warning.</source>
        <translation>Notifications need a notification service on this desktop. Until then, the tray icon changes to a warning.</translation>
    </message>
</context>
<context>
    <name>LargeFileSettingSection</name>
    <message>
        <source>Files of %1 or more count as large in the Large files page, the Overview, and the menu bar.</source>
        <translation>Files of %1 or more count as large in the Large files page, the Overview, and the tray panel.</translation>
    </message>
</context>
<context>
    <name>LargestFilesCardContent</name>
    <message>
        <source>Click to reveal in Finder</source>
        <translation>Click to reveal in your file manager</translation>
    </message>
    <message>
        <source>From Spotlight · click a file to reveal it</source>
        <translation>From the file index · click a file to reveal it</translation>
    </message>
    <message>
        <source>Searching with Spotlight…</source>
        <translation>Searching the file index…</translation>
    </message>
</context>
<context>
    <name>MainView</name>
    <message>
        <source>A little breathing room for your Mac.</source>
        <translation>A little breathing room for your computer.</translation>
    </message>
    <message>
        <source>Live CPU and memory usage on your Mac.</source>
        <translation>Live CPU and memory usage on your computer.</translation>
    </message>
    <message>
        <source>Resource readings stay on this Mac.</source>
        <translation>Resource readings stay on this computer.</translation>
    </message>
</context>
<context>
    <name>MenuBarPanel</name>
    <message>
        <source> in Finder</source>
        <translation> in your file manager</translation>
    </message>
    <message>
        <source> in Trash · empty it in Finder to reclaim</source>
        <translation> in Trash · empty it in your file manager to reclaim</translation>
    </message>
    <message>
        <source> or more found by Spotlight.</source>
        <translation> or more found in the file index.</translation>
    </message>
</context>
<context>
    <name>NameSearch</name>
    <message>
        <source>Whole Mac</source>
        <translation>Whole computer</translation>
    </message>
</context>
<context>
    <name>SafeToDelete</name>
    <message>
        <source>Finder downloads it again when it needs it.</source>
        <translation>It can be downloaded again whenever the device needs it.</translation>
    </message>
</context>
<context>
    <name>SafeToDeleteButton</name>
    <message>
        <source>Explains what each item is and whether removing it is safe. Checked on this Mac by Vellumo’s rules; with Apple Intelligence, you can also ask for a detailed explanation of each item.</source>
        <translation>Explains what each item is and whether removing it is safe. Checked on this computer by Vellumo’s rules; with the local model, you can also ask for a detailed explanation of each item.</translation>
    </message>
</context>
<context>
    <name>ScanPanels</name>
    <message>
        <source>%1 keeps some of its data in a folder macOS protects. To measure it, Vellumo needs your permission.

Next, macOS will ask whether Vellumo can “access data from other apps”. That’s macOS’s standard wording: Vellumo only reads the size of %1’s files, and nothing leaves your Mac.

To stop macOS asking, turn on Full Disk Access for Vellumo instead.</source>
        <translation>%1 keeps some of its data in a protected folder that your account may not be allowed to read. Vellumo measures what your permissions let it read and leaves out the rest.

Vellumo only reads the size of %1’s files, and nothing leaves your computer.</translation>
    </message>
</context>
<context>
    <name>SidebarView</name>
    <message>
        <source>Alerts you when your Mac is %1. Click to change.</source>
        <translation>Alerts you when your computer is %1. Click to change.</translation>
    </message>
    <message>
        <source>Empty the Trash in Finder to free %1. Click to open it.</source>
        <translation>Empty the Trash in your file manager to free %1. Click to open it.</translation>
    </message>
    <message>
        <source>Made for a lighter Mac</source>
        <translation>Made for a lighter computer</translation>
    </message>
    <message>
        <source>Your files stay on your Mac.
You decide what goes.</source>
        <translation>Your files stay on your computer.
You decide what goes.</translation>
    </message>
    <message>
        <source>Needs Full Disk Access to measure.</source>
        <translation>Can’t measure: your account isn’t allowed to read the Trash folder.</translation>
    </message>
</context>
<context>
    <name>StatusModel</name>
    <message>
        <source>Launch at login works only for the installed app (dist/Vellumo.app or a signed build).</source>
        <translation>Launch at login couldn’t be changed: Vellumo can’t write its entry in your autostart folder.</translation>
    </message>
</context>
<context>
    <name>StorageAlertMonitor</name>
    <message>
        <source>Mac</source>
        <translation>computer</translation>
    </message>
</context>
</TS>
