<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AddressPanel</name>
    <message>
        <source>Feed &amp;address:</source>
        <translation>Feed &amp;address:</translation>
    </message>
</context>
<context>
    <name>LEDWindow</name>
    <message>
        <source>Virtual LED</source>
        <translation>Virtual LED</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Description</translation>
    </message>
</context>
<context>
    <name>ListTab</name>
    <message>
        <source>Feed list</source>
        <translation>Feed list</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>&amp;Add...</translation>
    </message>
    <message>
        <source>Ed&amp;it...</source>
        <translation>Ed&amp;it...</translation>
    </message>
    <message>
        <source>Dele&amp;te</source>
        <translation>Dele&amp;te</translation>
    </message>
    <message>
        <source>&amp;Open Site</source>
        <translation>&amp;Open Site</translation>
    </message>
</context>
<context>
    <name>Localization</name>
    <message>
        <source>OpenURLError</source>
        <translation>The address could not be opened</translation>
    </message>
    <message>
        <source>OpenURLErrInfo</source>
        <translation>The browser could not open the address. Check the browser setting and the address.</translation>
    </message>
    <message>
        <source>Understand</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Add URL</source>
        <translation>Add Feed</translation>
    </message>
    <message>
        <source>Edit URL</source>
        <translation>Edit Feed</translation>
    </message>
    <message>
        <source>DeleteRSSURL</source>
        <translation>Delete the selected feed address?</translation>
    </message>
    <message>
        <source>DeleteRSSInfo</source>
        <translation>A deleted address cannot be restored.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>TitleSaveURL</source>
        <translation>Export the Feed List</translation>
    </message>
    <message>
        <source>TitleLoadURL</source>
        <translation>Import a Feed List</translation>
    </message>
    <message>
        <source>Execute</source>
        <translation>Execute</translation>
    </message>
    <message>
        <source>Read RSS complete</source>
        <translation>Feeds read</translation>
    </message>
    <message>
        <source>TitleSetLogFile</source>
        <translation>Logbook File</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>Communication test to LED board is succeed.</source>
        <translation>The LED signboard answered the connection test.</translation>
    </message>
    <message>
        <source>Communication test to LED board is failed.</source>
        <translation>The LED signboard did not answer the connection test.</translation>
    </message>
    <message>
        <source>Confirm LED board power and connection, port setting and farmware version.</source>
        <translation>Check the signboard&apos;s power and cable, the port setting and the firmware version.</translation>
    </message>
    <message>
        <source>New Timer</source>
        <translation>New Timer</translation>
    </message>
    <message>
        <source>Edit Timer</source>
        <translation>Edit Timer</translation>
    </message>
    <message>
        <source>DeleteTimer</source>
        <translation>Delete the selected timer?</translation>
    </message>
    <message>
        <source>DeleteTimerInfo</source>
        <translation>A deleted timer cannot be restored.</translation>
    </message>
    <message>
        <source>OpenDescriptionDrawer</source>
        <translation>Show Description</translation>
    </message>
    <message>
        <source>CloseDescriptionDrawer</source>
        <translation>Hide Description</translation>
    </message>
    <message>
        <source>ShowMainWindow</source>
        <translation>Show Main Window</translation>
    </message>
    <message>
        <source>TitleLightLEDColor</source>
        <translation>Virtual LED Colour</translation>
    </message>
    <message>
        <source>TitleSelectBrowser</source>
        <translation>Choose a Browser</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>FilterApplications</source>
        <translation>Applications (*.desktop)</translation>
    </message>
    <message>
        <source>FilterAllFiles</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>FilterFeedList</source>
        <translation>Feed lists (*.%1)</translation>
    </message>
    <message>
        <source>AboutVersion</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>AboutDescription</source>
        <translation>Shows the news of RSS and Atom feeds as running text on an LED signboard.</translation>
    </message>
    <message>
        <source>AboutLicense</source>
        <translation>Licence: MIT</translation>
    </message>
    <message>
        <source>AboutFonts</source>
        <translation>Bundled fonts: Shinonome bitmap fonts (public domain); IPA fonts (IPA Font License v1.0)</translation>
    </message>
    <message>
        <source>BoardLostError</source>
        <translation>Communication port error</translation>
    </message>
    <message>
        <source>BoardLostInfo</source>
        <translation>The communication port could not be opened again, and the LED board is lost. OrvantaRSS keeps looking for the board and goes on with the display when it answers.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Main tabs</source>
        <translation>Main tabs</translation>
    </message>
    <message>
        <source>Feeds</source>
        <translation>Feeds</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>Timers</source>
        <translation>Timers</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>Start showing the messages on the board or the virtual LED</source>
        <translation>Start showing the messages on the board or the virtual LED</translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>Stop the display</source>
        <translation>Stop the display</translation>
    </message>
    <message>
        <source>St&amp;op</source>
        <translation>St&amp;op</translation>
    </message>
    <message>
        <source>Read every enabled feed now</source>
        <translation>Read every enabled feed now</translation>
    </message>
    <message>
        <source>&amp;Read Feeds</source>
        <translation>&amp;Read Feeds</translation>
    </message>
    <message>
        <source>Showing</source>
        <translation>Showing</translation>
    </message>
    <message>
        <source>Message shown</source>
        <translation>Message shown</translation>
    </message>
    <message>
        <source>Show the messages in the virtual LED window</source>
        <translation>Show the messages in the virtual LED window</translation>
    </message>
    <message>
        <source>Virtual LE&amp;D</source>
        <translation>Virtual LE&amp;D</translation>
    </message>
    <message>
        <source>Show the description of the selected message</source>
        <translation>Show the description of the selected message</translation>
    </message>
    <message>
        <source>Descri&amp;ption</source>
        <translation>Descri&amp;ption</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Read progress</source>
        <translation>Read progress</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>Text &amp;Size</source>
        <translation>Text &amp;Size</translation>
    </message>
    <message>
        <source>&amp;LED</source>
        <translation>&amp;LED</translation>
    </message>
    <message>
        <source>&amp;Font</source>
        <translation>&amp;Font</translation>
    </message>
    <message>
        <source>&amp;Threshold</source>
        <translation>&amp;Threshold</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Export Feed List...</source>
        <translation>&amp;Export Feed List...</translation>
    </message>
    <message>
        <source>&amp;Import Feed List...</source>
        <translation>&amp;Import Feed List...</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>&amp;Preferences...</source>
        <translation>&amp;Preferences...</translation>
    </message>
    <message>
        <source>&amp;Bigger</source>
        <translation>&amp;Bigger</translation>
    </message>
    <message>
        <source>S&amp;maller</source>
        <translation>S&amp;maller</translation>
    </message>
    <message>
        <source>&amp;Original Size</source>
        <translation>&amp;Original Size</translation>
    </message>
    <message>
        <source>Open Description</source>
        <translation>Open Description</translation>
    </message>
    <message>
        <source>&amp;Main Window</source>
        <translation>&amp;Main Window</translation>
    </message>
    <message>
        <source>&amp;Virtual LED Window</source>
        <translation>&amp;Virtual LED Window</translation>
    </message>
    <message>
        <source>&amp;About OrvantaRSS</source>
        <translation>&amp;About OrvantaRSS</translation>
    </message>
</context>
<context>
    <name>MessageListModel</name>
    <message>
        <source>No.</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>Site</translation>
    </message>
    <message>
        <source>Headline</source>
        <translation>Headline</translation>
    </message>
</context>
<context>
    <name>MessageTab</name>
    <message>
        <source>Message list</source>
        <translation>Message list</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Message &amp;number</source>
        <translation>Message &amp;number</translation>
    </message>
    <message>
        <source>D&amp;ate</source>
        <translation>D&amp;ate</translation>
    </message>
    <message>
        <source>Site na&amp;me</source>
        <translation>Site na&amp;me</translation>
    </message>
    <message>
        <source>Des&amp;cription</source>
        <translation>Des&amp;cription</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>Old&amp;est first</source>
        <translation>Old&amp;est first</translation>
    </message>
    <message>
        <source>Ne&amp;west first</source>
        <translation>Ne&amp;west first</translation>
    </message>
    <message>
        <source>Ra&amp;ndom</source>
        <translation>Ra&amp;ndom</translation>
    </message>
    <message>
        <source>&amp;Group by site</source>
        <translation>&amp;Group by site</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>Most messages per s&amp;ite</source>
        <translation>Most messages per s&amp;ite</translation>
    </message>
    <message>
        <source>Most messages per site</source>
        <translation>Most messages per site</translation>
    </message>
    <message>
        <source>messages</source>
        <translation>messages</translation>
    </message>
    <message>
        <source>Show the date after each &amp;message</source>
        <translation>Show the date after each &amp;message</translation>
    </message>
    <message>
        <source>Show in&amp;formation</source>
        <translation>Show in&amp;formation</translation>
    </message>
    <message>
        <source>&amp;Open Site</source>
        <translation>&amp;Open Site</translation>
    </message>
</context>
<context>
    <name>RSSListModel</name>
    <message>
        <source>未読込</source>
        <translation>Not read</translation>
    </message>
    <message>
        <source>読込済み</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>読込エラー</source>
        <translation>Read error</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Updated</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Site</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Address</translation>
    </message>
</context>
<context>
    <name>RSSTimerModel</name>
    <message>
        <source>日</source>
        <translation>Su</translation>
    </message>
    <message>
        <source>月</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>火</source>
        <translation>Tu</translation>
    </message>
    <message>
        <source>水</source>
        <translation>We</translation>
    </message>
    <message>
        <source>木</source>
        <translation>Th</translation>
    </message>
    <message>
        <source>金</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>土</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>表示開始</source>
        <translation>Start display</translation>
    </message>
    <message>
        <source>表示停止</source>
        <translation>Stop display</translation>
    </message>
    <message>
        <source>何もしない</source>
        <translation>Nothing</translation>
    </message>
    <message>
        <source>RSSリストのURL</source>
        <translation>Feed list</translation>
    </message>
    <message>
        <source>Days</source>
        <translation>Days</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Address</translation>
    </message>
</context>
<context>
    <name>SetupTab</name>
    <message>
        <source>LED Signboard</source>
        <translation>LED Signboard</translation>
    </message>
    <message>
        <source>Serial p&amp;ort:</source>
        <translation>Serial p&amp;ort:</translation>
    </message>
    <message>
        <source>&amp;Test Connection</source>
        <translation>&amp;Test Connection</translation>
    </message>
    <message>
        <source>Scroll spee&amp;d:</source>
        <translation>Scroll spee&amp;d:</translation>
    </message>
    <message>
        <source>Mod&amp;ules:</source>
        <translation>Mod&amp;ules:</translation>
    </message>
    <message>
        <source>&amp;Brightness:</source>
        <translation>&amp;Brightness:</translation>
    </message>
    <message>
        <source>Turn the display &amp;180 degrees</source>
        <translation>Turn the display &amp;180 degrees</translation>
    </message>
    <message>
        <source>Turn the letters 90 degrees to the left (&amp;9)</source>
        <translation>Turn the letters 90 degrees to the left (&amp;9)</translation>
    </message>
    <message>
        <source>Use the bitma&amp;p font</source>
        <translation>Use the bitma&amp;p font</translation>
    </message>
    <message>
        <source>&amp;Narrow letters</source>
        <translation>&amp;Narrow letters</translation>
    </message>
    <message>
        <source>Show the progress while feeds are &amp;read</source>
        <translation>Show the progress while feeds are &amp;read</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>Read the feeds and st&amp;art the display at launch</source>
        <translation>Read the feeds and st&amp;art the display at launch</translation>
    </message>
    <message>
        <source>Scroll to the message &amp;shown</source>
        <translation>Scroll to the message &amp;shown</translation>
    </message>
    <message>
        <source>Use the &amp;virtual LED when no board answers</source>
        <translation>Use the &amp;virtual LED when no board answers</translation>
    </message>
    <message>
        <source>Virtual LED &amp;colour:</source>
        <translation>Virtual LED &amp;colour:</translation>
    </message>
    <message>
        <source>Virtual LED colour</source>
        <translation>Virtual LED colour</translation>
    </message>
    <message>
        <source>Lan&amp;guage (from the next start):</source>
        <translation>Lan&amp;guage (from the next start):</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filters</translation>
    </message>
    <message>
        <source>&amp;Hide articles older than</source>
        <translation>&amp;Hide articles older than</translation>
    </message>
    <message>
        <source>Hours</source>
        <translation>Hours</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>hours</translation>
    </message>
    <message>
        <source>Hide advertisements containing these &amp;words</source>
        <translation>Hide advertisements containing these &amp;words</translation>
    </message>
    <message>
        <source>Advertisement word 1</source>
        <translation>Advertisement word 1</translation>
    </message>
    <message>
        <source>Advertisement word 2</source>
        <translation>Advertisement word 2</translation>
    </message>
    <message>
        <source>Advertisement word 3</source>
        <translation>Advertisement word 3</translation>
    </message>
    <message>
        <source>Advertisement word 4</source>
        <translation>Advertisement word 4</translation>
    </message>
    <message>
        <source>Advertisement word 5</source>
        <translation>Advertisement word 5</translation>
    </message>
    <message>
        <source>Advertisement word 6</source>
        <translation>Advertisement word 6</translation>
    </message>
    <message>
        <source>Advertisement word 7</source>
        <translation>Advertisement word 7</translation>
    </message>
    <message>
        <source>Advertisement word 8</source>
        <translation>Advertisement word 8</translation>
    </message>
    <message>
        <source>Sounds</source>
        <translation>Sounds</translation>
    </message>
    <message>
        <source>When a read &amp;ends</source>
        <translation>When a read &amp;ends</translation>
    </message>
    <message>
        <source>Sound when a read ends</source>
        <translation>Sound when a read ends</translation>
    </message>
    <message>
        <source>When a new &amp;message shows</source>
        <translation>When a new &amp;message shows</translation>
    </message>
    <message>
        <source>Sound when a new message shows</source>
        <translation>Sound when a new message shows</translation>
    </message>
    <message>
        <source>Vo&amp;lume:</source>
        <translation>Vo&amp;lume:</translation>
    </message>
    <message>
        <source>Browser</source>
        <translation>Browser</translation>
    </message>
    <message>
        <source>C&amp;hoose...</source>
        <translation>C&amp;hoose...</translation>
    </message>
    <message>
        <source>Def&amp;ault Browser</source>
        <translation>Def&amp;ault Browser</translation>
    </message>
    <message>
        <source>Logbook</source>
        <translation>Logbook</translation>
    </message>
    <message>
        <source>Feed &amp;reads</source>
        <translation>Feed &amp;reads</translation>
    </message>
    <message>
        <source>&amp;Display</source>
        <translation>&amp;Display</translation>
    </message>
    <message>
        <source>&amp;Timers</source>
        <translation>&amp;Timers</translation>
    </message>
    <message>
        <source>S&amp;ystem</source>
        <translation>S&amp;ystem</translation>
    </message>
    <message>
        <source>Logbook file</source>
        <translation>Logbook file</translation>
    </message>
    <message>
        <source>&amp;Save To...</source>
        <translation>&amp;Save To...</translation>
    </message>
    <message>
        <source>Show Lo&amp;gbook</source>
        <translation>Show Lo&amp;gbook</translation>
    </message>
    <message>
        <source>System language</source>
        <translation>System language</translation>
    </message>
    <message>
        <source>&amp;Web page (from the next start):</source>
        <translation>&amp;Web page (from the next start):</translation>
    </message>
    <message>
        <source>Web page address</source>
        <translation>Web page address</translation>
    </message>
    <message>
        <source>The port, or address:port, on which the sign&apos;s web page is served from the next start; empty for none. --web, when given, wins.</source>
        <translation>The port, or address:port, on which the sign&apos;s web page is served from the next start; empty for none. --web, when given, wins.</translation>
    </message>
    <message>
        <source>off</source>
        <translation>off</translation>
    </message>
</context>
<context>
    <name>StartupWindow</name>
    <message>
        <source>Starting OrvantaRSS...</source>
        <translation>Starting OrvantaRSS...</translation>
    </message>
    <message>
        <source>Starting</source>
        <translation>Starting</translation>
    </message>
    <message>
        <source>Feed being read</source>
        <translation>Feed being read</translation>
    </message>
</context>
<context>
    <name>TimerPanel</name>
    <message>
        <source>&amp;Use this timer</source>
        <translation>&amp;Use this timer</translation>
    </message>
    <message>
        <source>&amp;Days:</source>
        <translation>&amp;Days:</translation>
    </message>
    <message>
        <source>T&amp;ime:</source>
        <translation>T&amp;ime:</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Hour</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minute</translation>
    </message>
    <message>
        <source>(hours 0-23, minutes 0-59)</source>
        <translation>(hours 0-23, minutes 0-59)</translation>
    </message>
    <message>
        <source>Ac&amp;tion:</source>
        <translation>Ac&amp;tion:</translation>
    </message>
    <message>
        <source>&amp;Start display</source>
        <translation>&amp;Start display</translation>
    </message>
    <message>
        <source>St&amp;op display</source>
        <translation>St&amp;op display</translation>
    </message>
    <message>
        <source>Do &amp;nothing</source>
        <translation>Do &amp;nothing</translation>
    </message>
    <message>
        <source>Feed &amp;address:</source>
        <translation>Feed &amp;address:</translation>
    </message>
    <message>
        <source>Empty: the feeds of the feed list are read</source>
        <translation>Empty: the feeds of the feed list are read</translation>
    </message>
    <message>
        <source>Sun (&amp;1)</source>
        <translation>Sun (&amp;1)</translation>
    </message>
    <message>
        <source>Mon (&amp;2)</source>
        <translation>Mon (&amp;2)</translation>
    </message>
    <message>
        <source>Tue (&amp;3)</source>
        <translation>Tue (&amp;3)</translation>
    </message>
    <message>
        <source>Wed (&amp;4)</source>
        <translation>Wed (&amp;4)</translation>
    </message>
    <message>
        <source>Thu (&amp;5)</source>
        <translation>Thu (&amp;5)</translation>
    </message>
    <message>
        <source>Fri (&amp;6)</source>
        <translation>Fri (&amp;6)</translation>
    </message>
    <message>
        <source>Sat (&amp;7)</source>
        <translation>Sat (&amp;7)</translation>
    </message>
</context>
<context>
    <name>TimerTab</name>
    <message>
        <source>Timer list</source>
        <translation>Timer list</translation>
    </message>
    <message>
        <source>&amp;Use timers</source>
        <translation>&amp;Use timers</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>&amp;Add...</translation>
    </message>
    <message>
        <source>Ed&amp;it...</source>
        <translation>Ed&amp;it...</translation>
    </message>
    <message>
        <source>Dele&amp;te</source>
        <translation>Dele&amp;te</translation>
    </message>
</context>
</TS>
