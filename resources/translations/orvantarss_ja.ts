<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>AddressPanel</name>
    <message>
        <source>Feed &amp;address:</source>
        <translation>RSSのURL(&amp;A):</translation>
    </message>
</context>
<context>
    <name>LEDWindow</name>
    <message>
        <source>Virtual LED</source>
        <translation>仮想LED</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>詳細記事</translation>
    </message>
</context>
<context>
    <name>ListTab</name>
    <message>
        <source>Feed list</source>
        <translation>RSSリスト</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>追加(&amp;A)...</translation>
    </message>
    <message>
        <source>Ed&amp;it...</source>
        <translation>編集(&amp;I)...</translation>
    </message>
    <message>
        <source>Dele&amp;te</source>
        <translation>削除(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Open Site</source>
        <translation>サイトを開く(&amp;O)</translation>
    </message>
</context>
<context>
    <name>Localization</name>
    <message>
        <source>OpenURLError</source>
        <translation>URLを開けませんでした</translation>
    </message>
    <message>
        <source>OpenURLErrInfo</source>
        <translation>ブラウザでURLを開けませんでした。ブラウザの設定とURLを確認してください。</translation>
    </message>
    <message>
        <source>Understand</source>
        <translation>了解</translation>
    </message>
    <message>
        <source>Add URL</source>
        <translation>URLの追加</translation>
    </message>
    <message>
        <source>Edit URL</source>
        <translation>URLの編集</translation>
    </message>
    <message>
        <source>DeleteRSSURL</source>
        <translation>選択したRSSのURLを削除しますか？</translation>
    </message>
    <message>
        <source>DeleteRSSInfo</source>
        <translation>削除したURLは元に戻せません。</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>TitleSaveURL</source>
        <translation>RSSリストの書き出し</translation>
    </message>
    <message>
        <source>TitleLoadURL</source>
        <translation>RSSリストの読み込み</translation>
    </message>
    <message>
        <source>Execute</source>
        <translation>実行</translation>
    </message>
    <message>
        <source>Read RSS complete</source>
        <translation>RSS読込完了</translation>
    </message>
    <message>
        <source>TitleSetLogFile</source>
        <translation>ログファイルの設定</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Communication test to LED board is succeed.</source>
        <translation>LED電光掲示板との通信テストに成功しました。</translation>
    </message>
    <message>
        <source>Communication test to LED board is failed.</source>
        <translation>LED電光掲示板との通信テストに失敗しました。</translation>
    </message>
    <message>
        <source>Confirm LED board power and connection, port setting and farmware version.</source>
        <translation>LED電光掲示板の電源と接続、ポートの設定、ファームウェアのバージョンを確認してください。</translation>
    </message>
    <message>
        <source>New Timer</source>
        <translation>新規タイマー</translation>
    </message>
    <message>
        <source>Edit Timer</source>
        <translation>タイマーの編集</translation>
    </message>
    <message>
        <source>DeleteTimer</source>
        <translation>選択したタイマーを削除しますか？</translation>
    </message>
    <message>
        <source>DeleteTimerInfo</source>
        <translation>削除したタイマーは元に戻せません。</translation>
    </message>
    <message>
        <source>AboutVersion</source>
        <translation>バージョン %1</translation>
    </message>
    <message>
        <source>AboutDescription</source>
        <translation>RSSフィードのニュースをLED電光掲示板に流れる文字で表示します。</translation>
    </message>
    <message>
        <source>AboutLicense</source>
        <translation>ライセンス: MIT</translation>
    </message>
    <message>
        <source>AboutFonts</source>
        <translation>同梱フォント: 東雲ビットマップフォント (Shinonome、パブリックドメイン)、IPAフォント (IPAフォントライセンス v1.0)</translation>
    </message>
    <message>
        <source>OpenDescriptionDrawer</source>
        <translation>詳細記事画面を開く</translation>
    </message>
    <message>
        <source>CloseDescriptionDrawer</source>
        <translation>詳細記事画面を閉じる</translation>
    </message>
    <message>
        <source>ShowMainWindow</source>
        <translation>メインウインドウを表示</translation>
    </message>
    <message>
        <source>TitleLightLEDColor</source>
        <translation>仮想LEDの点灯色</translation>
    </message>
    <message>
        <source>TitleSelectBrowser</source>
        <translation>指定ブラウザの選択</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>FilterApplications</source>
        <translation>アプリケーション (*.desktop)</translation>
    </message>
    <message>
        <source>FilterAllFiles</source>
        <translation>すべてのファイル (*)</translation>
    </message>
    <message>
        <source>FilterFeedList</source>
        <translation>フィード一覧 (*.%1)</translation>
    </message>
    <message>
        <source>BoardLostError</source>
        <translation>通信ポート再開エラー</translation>
    </message>
    <message>
        <source>BoardLostInfo</source>
        <translation>通信ポートの再開に失敗し、LED電光掲示板との通信が途切れました。OrvantaRSSは掲示板を探し続け、応答があれば表示を再開します。</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Main tabs</source>
        <translation>メインのタブ</translation>
    </message>
    <message>
        <source>Feeds</source>
        <translation>RSSリスト</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>メッセージ</translation>
    </message>
    <message>
        <source>Timers</source>
        <translation>タイマー</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Start showing the messages on the board or the virtual LED</source>
        <translation>メッセージを電光掲示板または仮想LEDに表示し始めます</translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation>表示開始(&amp;S)</translation>
    </message>
    <message>
        <source>Stop the display</source>
        <translation>表示を止めます</translation>
    </message>
    <message>
        <source>St&amp;op</source>
        <translation>表示停止(&amp;O)</translation>
    </message>
    <message>
        <source>Read every enabled feed now</source>
        <translation>使うRSSをすべて今すぐ読み込みます</translation>
    </message>
    <message>
        <source>&amp;Read Feeds</source>
        <translation>RSS読込(&amp;R)</translation>
    </message>
    <message>
        <source>Showing</source>
        <translation>表示中</translation>
    </message>
    <message>
        <source>Message shown</source>
        <translation>表示中のメッセージ</translation>
    </message>
    <message>
        <source>Show the messages in the virtual LED window</source>
        <translation>仮想LEDウインドウにメッセージを表示します</translation>
    </message>
    <message>
        <source>Virtual LE&amp;D</source>
        <translation>仮想LED(&amp;D)</translation>
    </message>
    <message>
        <source>Show the description of the selected message</source>
        <translation>選択したメッセージの詳細記事を表示します</translation>
    </message>
    <message>
        <source>Descri&amp;ption</source>
        <translation>詳細記事(&amp;P)</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Read progress</source>
        <translation>読込の進み具合</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>詳細記事</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>編集(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message>
        <source>Text &amp;Size</source>
        <translation>文字サイズ(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;LED</source>
        <translation>LED(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Font</source>
        <translation>フォント(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Threshold</source>
        <translation>しきい値(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;Export Feed List...</source>
        <translation>RSSリストを書き出す(&amp;E)...</translation>
    </message>
    <message>
        <source>&amp;Import Feed List...</source>
        <translation>RSSリストを読み込む(&amp;I)...</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>コピー(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Preferences...</source>
        <translation>設定(&amp;P)...</translation>
    </message>
    <message>
        <source>&amp;Bigger</source>
        <translation>大きく(&amp;B)</translation>
    </message>
    <message>
        <source>S&amp;maller</source>
        <translation>小さく(&amp;M)</translation>
    </message>
    <message>
        <source>&amp;Original Size</source>
        <translation>標準のサイズ(&amp;O)</translation>
    </message>
    <message>
        <source>Open Description</source>
        <translation>詳細記事画面を開く</translation>
    </message>
    <message>
        <source>&amp;Main Window</source>
        <translation>メインウインドウ(&amp;M)</translation>
    </message>
    <message>
        <source>&amp;Virtual LED Window</source>
        <translation>仮想LEDウインドウ(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;About OrvantaRSS</source>
        <translation>OrvantaRSSについて(&amp;A)</translation>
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
        <translation>日時</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>サイト名</translation>
    </message>
    <message>
        <source>Headline</source>
        <translation>見出し</translation>
    </message>
</context>
<context>
    <name>MessageTab</name>
    <message>
        <source>Message list</source>
        <translation>メッセージ一覧</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>表示する項目</translation>
    </message>
    <message>
        <source>Message &amp;number</source>
        <translation>メッセージ番号(&amp;N)</translation>
    </message>
    <message>
        <source>D&amp;ate</source>
        <translation>日時(&amp;A)</translation>
    </message>
    <message>
        <source>Site na&amp;me</source>
        <translation>サイト名(&amp;M)</translation>
    </message>
    <message>
        <source>Des&amp;cription</source>
        <translation>詳細記事(&amp;C)</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>表示の順番</translation>
    </message>
    <message>
        <source>Old&amp;est first</source>
        <translation>古い順(&amp;E)</translation>
    </message>
    <message>
        <source>Ne&amp;west first</source>
        <translation>新しい順(&amp;W)</translation>
    </message>
    <message>
        <source>Ra&amp;ndom</source>
        <translation>ランダム(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Group by site</source>
        <translation>サイトごとにまとめる(&amp;G)</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>その他</translation>
    </message>
    <message>
        <source>Most messages per s&amp;ite</source>
        <translation>1サイトの最大件数(&amp;I)</translation>
    </message>
    <message>
        <source>Most messages per site</source>
        <translation>1サイトの最大件数</translation>
    </message>
    <message>
        <source>messages</source>
        <translation>件</translation>
    </message>
    <message>
        <source>Show the date after each &amp;message</source>
        <translation>メッセージごとに日付を表示(&amp;M)</translation>
    </message>
    <message>
        <source>Show in&amp;formation</source>
        <translation>インフォメーションを表示(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Open Site</source>
        <translation>サイトを開く(&amp;O)</translation>
    </message>
</context>
<context>
    <name>RSSListModel</name>
    <message>
        <source>Status</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>更新日時</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>サイト名</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>未読込</source>
        <translation>未読込</translation>
    </message>
    <message>
        <source>読込済み</source>
        <translation>読込済み</translation>
    </message>
    <message>
        <source>読込エラー</source>
        <translation>読込エラー</translation>
    </message>
</context>
<context>
    <name>RSSTimerModel</name>
    <message>
        <source>Days</source>
        <translation>曜日</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時刻</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>動作</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>日</source>
        <translation>日</translation>
    </message>
    <message>
        <source>月</source>
        <translation>月</translation>
    </message>
    <message>
        <source>火</source>
        <translation>火</translation>
    </message>
    <message>
        <source>水</source>
        <translation>水</translation>
    </message>
    <message>
        <source>木</source>
        <translation>木</translation>
    </message>
    <message>
        <source>金</source>
        <translation>金</translation>
    </message>
    <message>
        <source>土</source>
        <translation>土</translation>
    </message>
    <message>
        <source>表示開始</source>
        <translation>表示開始</translation>
    </message>
    <message>
        <source>表示停止</source>
        <translation>表示停止</translation>
    </message>
    <message>
        <source>何もしない</source>
        <translation>何もしない</translation>
    </message>
    <message>
        <source>RSSリストのURL</source>
        <translation>RSSリストのURL</translation>
    </message>
</context>
<context>
    <name>SetupTab</name>
    <message>
        <source>LED Signboard</source>
        <translation>LED電光掲示板</translation>
    </message>
    <message>
        <source>Serial p&amp;ort:</source>
        <translation>シリアルポート(&amp;O):</translation>
    </message>
    <message>
        <source>&amp;Test Connection</source>
        <translation>通信テスト(&amp;T)</translation>
    </message>
    <message>
        <source>Scroll spee&amp;d:</source>
        <translation>スクロール速度(&amp;D):</translation>
    </message>
    <message>
        <source>Mod&amp;ules:</source>
        <translation>モジュール数(&amp;U):</translation>
    </message>
    <message>
        <source>&amp;Brightness:</source>
        <translation>明るさ(&amp;B):</translation>
    </message>
    <message>
        <source>Turn the display &amp;180 degrees</source>
        <translation>表示を180度回転する(&amp;1)</translation>
    </message>
    <message>
        <source>Turn the letters 90 degrees to the left (&amp;9)</source>
        <translation>文字を左に90度回転する(&amp;9)</translation>
    </message>
    <message>
        <source>Use the bitma&amp;p font</source>
        <translation>ビットマップフォントを使う(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;Narrow letters</source>
        <translation>幅の狭い文字にする(&amp;N)</translation>
    </message>
    <message>
        <source>Show the progress while feeds are &amp;read</source>
        <translation>RSS読込中に進み具合を表示する(&amp;R)</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>Read the feeds and st&amp;art the display at launch</source>
        <translation>起動時にRSSを読み込んで表示を始める(&amp;A)</translation>
    </message>
    <message>
        <source>Scroll to the message &amp;shown</source>
        <translation>表示中のメッセージまでスクロールする(&amp;S)</translation>
    </message>
    <message>
        <source>Use the &amp;virtual LED when no board answers</source>
        <translation>電光掲示板がないときは仮想LEDに表示する(&amp;V)</translation>
    </message>
    <message>
        <source>Virtual LED &amp;colour:</source>
        <translation>仮想LEDの点灯色(&amp;C):</translation>
    </message>
    <message>
        <source>Virtual LED colour</source>
        <translation>仮想LEDの点灯色</translation>
    </message>
    <message>
        <source>Lan&amp;guage (from the next start):</source>
        <translation>言語(&amp;G) (次回の起動から):</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>記事の選別</translation>
    </message>
    <message>
        <source>&amp;Hide articles older than</source>
        <translation>次の時間より古い記事は表示しない(&amp;H)</translation>
    </message>
    <message>
        <source>Hours</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>Hide advertisements containing these &amp;words</source>
        <translation>次の言葉を含む広告記事は表示しない(&amp;W)</translation>
    </message>
    <message>
        <source>Advertisement word 1</source>
        <translation>広告の言葉1</translation>
    </message>
    <message>
        <source>Advertisement word 2</source>
        <translation>広告の言葉2</translation>
    </message>
    <message>
        <source>Advertisement word 3</source>
        <translation>広告の言葉3</translation>
    </message>
    <message>
        <source>Advertisement word 4</source>
        <translation>広告の言葉4</translation>
    </message>
    <message>
        <source>Advertisement word 5</source>
        <translation>広告の言葉5</translation>
    </message>
    <message>
        <source>Advertisement word 6</source>
        <translation>広告の言葉6</translation>
    </message>
    <message>
        <source>Advertisement word 7</source>
        <translation>広告の言葉7</translation>
    </message>
    <message>
        <source>Advertisement word 8</source>
        <translation>広告の言葉8</translation>
    </message>
    <message>
        <source>Sounds</source>
        <translation>サウンド</translation>
    </message>
    <message>
        <source>When a read &amp;ends</source>
        <translation>RSS読込の終了時(&amp;E)</translation>
    </message>
    <message>
        <source>Sound when a read ends</source>
        <translation>RSS読込の終了時のサウンド</translation>
    </message>
    <message>
        <source>When a new &amp;message shows</source>
        <translation>新着メッセージの表示時(&amp;M)</translation>
    </message>
    <message>
        <source>Sound when a new message shows</source>
        <translation>新着メッセージの表示時のサウンド</translation>
    </message>
    <message>
        <source>Vo&amp;lume:</source>
        <translation>音量(&amp;L):</translation>
    </message>
    <message>
        <source>Browser</source>
        <translation>ブラウザ</translation>
    </message>
    <message>
        <source>C&amp;hoose...</source>
        <translation>選択(&amp;H)...</translation>
    </message>
    <message>
        <source>Def&amp;ault Browser</source>
        <translation>標準のブラウザ(&amp;A)</translation>
    </message>
    <message>
        <source>Logbook</source>
        <translation>ログ</translation>
    </message>
    <message>
        <source>Feed &amp;reads</source>
        <translation>RSS読込(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Display</source>
        <translation>表示(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Timers</source>
        <translation>タイマー(&amp;T)</translation>
    </message>
    <message>
        <source>S&amp;ystem</source>
        <translation>システム(&amp;Y)</translation>
    </message>
    <message>
        <source>Logbook file</source>
        <translation>ログファイル</translation>
    </message>
    <message>
        <source>&amp;Save To...</source>
        <translation>保存先(&amp;S)...</translation>
    </message>
    <message>
        <source>Show Lo&amp;gbook</source>
        <translation>ログを表示(&amp;G)</translation>
    </message>
    <message>
        <source>System language</source>
        <translation>システムの言語</translation>
    </message>
    <message>
        <source>&amp;Web page (from the next start):</source>
        <translation>Webページ(&amp;W) (次回から):</translation>
    </message>
    <message>
        <source>Web page address</source>
        <translation>Webページのアドレス</translation>
    </message>
    <message>
        <source>The port, or address:port, on which the sign&apos;s web page is served from the next start; empty for none. --web, when given, wins.</source>
        <translation>次回の起動から掲示板のWebページを出すポート、またはアドレス:ポート。空ならWebページは出しません。--web を指定した起動ではそちらが優先されます。</translation>
    </message>
    <message>
        <source>off</source>
        <translation>オフ</translation>
    </message>
</context>
<context>
    <name>StartupWindow</name>
    <message>
        <source>Starting OrvantaRSS...</source>
        <translation>OrvantaRSSを起動しています...</translation>
    </message>
    <message>
        <source>Starting</source>
        <translation>起動中</translation>
    </message>
    <message>
        <source>Feed being read</source>
        <translation>読込中のRSS</translation>
    </message>
</context>
<context>
    <name>TimerPanel</name>
    <message>
        <source>&amp;Use this timer</source>
        <translation>このタイマーを使う(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Days:</source>
        <translation>曜日(&amp;D):</translation>
    </message>
    <message>
        <source>T&amp;ime:</source>
        <translation>時刻(&amp;I):</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>時</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>分</translation>
    </message>
    <message>
        <source>(hours 0-23, minutes 0-59)</source>
        <translation>(0〜23時 0〜59分)</translation>
    </message>
    <message>
        <source>Ac&amp;tion:</source>
        <translation>動作(&amp;T):</translation>
    </message>
    <message>
        <source>&amp;Start display</source>
        <translation>表示開始(&amp;S)</translation>
    </message>
    <message>
        <source>St&amp;op display</source>
        <translation>表示停止(&amp;O)</translation>
    </message>
    <message>
        <source>Do &amp;nothing</source>
        <translation>何もしない(&amp;N)</translation>
    </message>
    <message>
        <source>Feed &amp;address:</source>
        <translation>RSSのURL(&amp;A):</translation>
    </message>
    <message>
        <source>Empty: the feeds of the feed list are read</source>
        <translation>空欄のときはRSSリストのURLを読み込みます</translation>
    </message>
    <message>
        <source>Sun (&amp;1)</source>
        <translation>日(&amp;1)</translation>
    </message>
    <message>
        <source>Mon (&amp;2)</source>
        <translation>月(&amp;2)</translation>
    </message>
    <message>
        <source>Tue (&amp;3)</source>
        <translation>火(&amp;3)</translation>
    </message>
    <message>
        <source>Wed (&amp;4)</source>
        <translation>水(&amp;4)</translation>
    </message>
    <message>
        <source>Thu (&amp;5)</source>
        <translation>木(&amp;5)</translation>
    </message>
    <message>
        <source>Fri (&amp;6)</source>
        <translation>金(&amp;6)</translation>
    </message>
    <message>
        <source>Sat (&amp;7)</source>
        <translation>土(&amp;7)</translation>
    </message>
</context>
<context>
    <name>TimerTab</name>
    <message>
        <source>Timer list</source>
        <translation>タイマー一覧</translation>
    </message>
    <message>
        <source>&amp;Use timers</source>
        <translation>タイマーを使う(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>追加(&amp;A)...</translation>
    </message>
    <message>
        <source>Ed&amp;it...</source>
        <translation>編集(&amp;I)...</translation>
    </message>
    <message>
        <source>Dele&amp;te</source>
        <translation>削除(&amp;T)</translation>
    </message>
</context>
</TS>
