<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>ActivityView</name>
    <message numerus="yes">
        <source>%n readable processes</source>
        <translation>
            <numerusform>%n readable process</numerusform>
            <numerusform>%n readable processes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n protected or exited processes unavailable</source>
        <translation>
            <numerusform>%n protected or exited process unavailable</numerusform>
            <numerusform>%n protected or exited processes unavailable</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AppModel</name>
    <message numerus="yes">
        <source>%Ln files deleted</source>
        <translation>
            <numerusform>%Ln file deleted</numerusform>
            <numerusform>%Ln files deleted</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln items</source>
        <translation>
            <numerusform>%Ln item</numerusform>
            <numerusform>%Ln items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n items</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n items couldn’t be </source>
        <translation>
            <numerusform>%n item couldn’t be </numerusform>
            <numerusform>%n items couldn’t be </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n items stayed · %1, still listed on the app’s page.</source>
        <translation>
            <numerusform>%n item stayed · %1, still listed on the app’s page.</numerusform>
            <numerusform>%n items stayed · %1, still listed on the app’s page.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Found %n apps. Choose one and analyze its storage.</source>
        <translation>
            <numerusform>Found %n app. Choose one and analyze its storage.</numerusform>
            <numerusform>Found %n apps. Choose one and analyze its storage.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ApplicationsCardContent</name>
    <message numerus="yes">
        <source>apps</source>
        <comment>under a count</comment>
        <translation>
            <numerusform>app</numerusform>
            <numerusform>apps</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>BrowserRules</name>
    <message numerus="yes">
        <source>%Ln files</source>
        <translation>
            <numerusform>%Ln file</numerusform>
            <numerusform>%Ln files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln folders</source>
        <translation>
            <numerusform>%Ln folder</numerusform>
            <numerusform>%Ln folders</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CleanupCardContent</name>
    <message numerus="yes">
        <source>%n items found</source>
        <translation>
            <numerusform>%n item found</numerusform>
            <numerusform>%n items found</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ExplorerCardContent</name>
    <message numerus="yes">
        <source>files</source>
        <comment>under a count</comment>
        <translation>
            <numerusform>file</numerusform>
            <numerusform>files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln folders</source>
        <translation>
            <numerusform>%Ln folder</numerusform>
            <numerusform>%Ln folders</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RemovalReviewSheet</name>
    <message numerus="yes">
        <source>%Ln files</source>
        <translation>
            <numerusform>%Ln file</numerusform>
            <numerusform>%Ln files</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SmartCleanReview</name>
    <message numerus="yes">
        <source>%n items</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SmartCleaner</name>
    <message numerus="yes">
        <source>%n items</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
</context>
</TS>
