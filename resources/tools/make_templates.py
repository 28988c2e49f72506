#!/usr/bin/env python3
"""Writes the dialog templates (Qt Designer .ui files) of the program and of
the Japanese language pack from one description, so that both carry the same
control ids, kinds and styles; only texts differ.

Run after changing a template:
    python3 resources/tools/make_templates.py
Outputs resources/dialogs/<id>.ui and langpack/japanese/dialogs/<id>.ui.

Control ids become object names "IDC_<id>"; controls without an id (group
boxes, labels) get names "deco_<n>", which the program never looks up.
"""
import os
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# Control kinds: Qt class and the property that carries the text.
KINDS = {
    "group": ("QGroupBox", "title"),
    "label": ("QLabel", "text"),
    "combo": ("QComboBox", None),
    "edit": ("QLineEdit", "text"),
    "button": ("QPushButton", "text"),
    "radio": ("QRadioButton", "text"),
    "check": ("QCheckBox", "text"),
    "progress": ("QProgressBar", None),
    "slider": ("QSlider", None),
    "listview": ("QTreeWidget", None),
    "listbox": ("QListWidget", None),
    "tab": ("QTabWidget", None),
    "frame": ("QFrame", None),
}


def C(kind, cid, x, y, w, h, en="", ja=None, **style):
    return dict(kind=kind, id=cid, geo=(x, y, w, h), en=en, ja=en if ja is None else ja, style=style)


def prop_string(name, text):
    return f'   <property name="{name}">\n    <string>{escape(text)}</string>\n   </property>\n'


def prop_bool(name, value):
    return f'   <property name="{name}">\n    <bool>{"true" if value else "false"}</bool>\n   </property>\n'


def prop_raw(name, inner):
    return f'   <property name="{name}">\n    {inner}\n   </property>\n'


def widget_xml(c, index, lang):
    cls, text_prop = KINDS[c["kind"]]
    name = f'IDC_{c["id"]}' if c["id"] is not None else f"deco_{index}"
    x, y, w, h = c["geo"]
    out = f'  <widget class="{cls}" name="{name}">\n'
    out += prop_raw("geometry", f"<rect><x>{x}</x><y>{y}</y><width>{w}</width><height>{h}</height></rect>")
    text = c[lang]
    # Buttons and group boxes take "&" as a mnemonic mark; a plain one is doubled.
    if c["kind"] in ("group", "button", "check", "radio"):
        text = text.replace("&", "&&")
    if text_prop and text:
        out += prop_string(text_prop, text)
    s = c["style"]
    if c["kind"] == "label":
        out += prop_bool("wordWrap", s.get("wrap", False))
        if s.get("center"):
            out += prop_raw("alignment", "<set>Qt::AlignCenter</set>")
    if c["kind"] == "edit":
        if s.get("center"):
            out += prop_raw("alignment", "<set>Qt::AlignCenter</set>")
        if s.get("readonly"):
            out += prop_bool("readOnly", True)
        if "maxlen" in s:
            out += prop_raw("maxLength", f'<number>{s["maxlen"]}</number>')
    if c["kind"] == "button" and s.get("default"):
        out += prop_bool("default", True)
    if c["kind"] in ("radio", "check") and s.get("autoexclusive") is not None:
        out += prop_bool("autoExclusive", s["autoexclusive"])
    if c["kind"] == "slider":
        out += prop_raw("orientation", "<enum>Qt::Horizontal</enum>")
        out += prop_raw("maximum", "<number>100</number>")
    if c["kind"] == "progress":
        out += prop_raw("value", "<number>0</number>")
        out += prop_bool("textVisible", False)
    if c["kind"] == "frame":
        out += prop_raw("frameShape", "<enum>QFrame::Box</enum>")
    if c["kind"] == "listview":
        out += prop_bool("rootIsDecorated", False)
        out += prop_bool("allColumnsShowFocus", True)
    if c["kind"] == "listbox" and s.get("sorted"):
        out += prop_bool("sortingEnabled", True)
    if s.get("hidden"):
        out += prop_bool("visible", False)
    if s.get("disabled"):
        out += prop_bool("enabled", False)
    # A sorted drop-down list keeps its entries in order as they are added.
    if c["kind"] == "combo" and s.get("sorted"):
        out += '   <property name="sorted" stdset="0">\n    <bool>true</bool>\n   </property>\n'
    if c["kind"] == "combo" and s.get("editable"):
        out += prop_bool("editable", True)
    if s.get("group"):
        out += '   <property name="groupStart" stdset="0">\n    <bool>true</bool>\n   </property>\n'
    out += "  </widget>\n"
    return out


def ui_xml(tid, caption_en, caption_ja, size, controls, lang):
    w, h = size
    caption = caption_en if lang == "en" else caption_ja
    out = '<?xml version="1.0" encoding="UTF-8"?>\n<ui version="4.0">\n'
    out += f" <class>Dialog{tid}</class>\n"
    out += f' <widget class="QWidget" name="Dialog{tid}">\n'
    out += f"  <property name=\"geometry\">\n   <rect><x>0</x><y>0</y><width>{w}</width><height>{h}</height></rect>\n  </property>\n"
    out += f"  <property name=\"windowTitle\">\n   <string>{escape(caption)}</string>\n  </property>\n"
    for i, c in enumerate(controls):
        out += widget_xml(c, i, lang).replace("\n   ", "\n   ")
    out += " </widget>\n <resources/>\n <connections/>\n</ui>\n"
    return out


TEMPLATES = {}


def template(tid, caption_en, caption_ja, size, controls):
    TEMPLATES[tid] = (caption_en, caption_ja, size, controls)


# 100: About box.
template(100, "About Velmara", "Velmara について", (360, 120), [
    C("label", None, 20, 20, 240, 20, "Velmara ", "Velmara "),
    C("label", None, 20, 48, 240, 40, "Configuration utility for Trovane mobile printers.",
      "Trovane モバイルプリンター設定ユーティリティ", wrap=True),
    C("button", 1, 270, 20, 76, 28, "OK", "OK", default=True),
])

# 102: main window.
_rows = [("Interface :", "インターフェース :", 1006), ("Port :", "ポート :", 1007),
         ("Baud Rate :", "ボーレート :", 1008), ("Data Bits :", "データビット :", 1011),
         ("Stop Bits :", "ストップビット :", 1010), ("Parity :", "パリティ :", 1009),
         ("Flow Control :", "フロー制御 :", 1012)]
_main = [
    C("group", None, 10, 6, 400, 92, "Description", "説明"),
    C("label", 1003, 22, 26, 376, 64, "Static", "Static", wrap=True),
    C("group", None, 10, 106, 400, 262, "Communication Setting", "通信設定"),
]
for i, (en, ja, cid) in enumerate(_rows):
    y = 132 + i * 32
    label_id = {1007: 1077, 1008: 1084}.get(cid)
    _main.append(C("label", label_id, 26, y + 3, 130, 20, en, ja))
    _main.append(C("combo", cid, 160, y, 234, 26))
    if cid == 1007:
        _main.append(C("edit", 1074, 160, y, 234, 26, "IPAddress2", "IPAddress2"))
    if cid == 1008:
        _main.append(C("edit", 1075, 160, y, 234, 26, "", "", center=True))
_main += [
    C("button", 1000, 10, 378, 400, 32, "Virtual Memory Switch Manager", "仮想メモリスイッチマネージャー"),
    C("button", 1001, 10, 416, 400, 32, "NV Image Manager", "NVイメージマネージャー"),
    C("button", 1002, 10, 454, 400, 32, "File Transfer", "ファイル転送"),
    C("button", 1, 290, 500, 120, 32, "Exit", "終了", default=True),
]
template(102, "Velmara for PC V2.2.4", "Velmara for PC V2.2.4", (420, 544), _main)

# 130: NV image manager.
template(130, "NV Image Manager", "NVイメージマネージャー", (710, 470), [
    C("label", None, 10, 8, 200, 20, "Image List", "イメージリスト"),
    C("listview", 1022, 10, 30, 230, 250),
    C("frame", 1029, 250, 30, 300, 250),
    C("group", None, 560, 24, 140, 256, "Function", "機能"),
    C("button", 1023, 570, 46, 110, 30, "Add Image", "イメージ追加"),
    C("button", 1024, 570, 82, 110, 30, "Remove", "削除"),
    C("button", 1025, 570, 118, 110, 30, "Reset", "リセット"),
    C("button", 1026, 570, 154, 110, 30, "Download", "ダウンロード"),
    C("check", 1037, 568, 196, 130, 24, "Auto Addressing", "自動アドレス"),
    C("group", None, 10, 290, 540, 80, "Change Color Range", "明るさの変更"),
    C("label", None, 20, 316, 90, 20, "Brightness ", "明るさ "),
    C("label", None, 110, 316, 30, 20, "0", "0"),
    C("slider", 1028, 140, 312, 340, 28),
    C("label", None, 490, 316, 40, 20, "100", "100"),
    C("group", None, 560, 290, 140, 170, "NV Image List", "NVイメージリスト"),
    C("listbox", 1032, 570, 312, 120, 140),
    C("button", 1036, 10, 384, 100, 30, "Refresh", "更新"),
    C("button", 1033, 116, 384, 100, 30, "Print", "印刷"),
    C("button", 1034, 222, 384, 100, 30, "Print All", "すべて印刷"),
    C("button", 1038, 328, 384, 100, 30, "Remove", "削除"),
    C("button", 1035, 434, 384, 110, 30, "Remove All", "すべて削除"),
    C("label", 1042, 10, 430, 300, 20, "", ""),
    C("button", 1, 440, 424, 104, 32, "Exit", "終了", default=True),
])

# 131: file transfer.
template(131, "File Transfer", "ファイル転送", (420, 170), [
    C("group", None, 10, 6, 400, 110, "Transfer progress", "転送の進行状況"),
    C("label", None, 22, 30, 70, 20, "Status : ", "状態 : "),
    C("label", 1003, 92, 30, 300, 20, " Ready to transfer file.", " ファイル転送の準備ができました。"),
    C("progress", 1005, 22, 64, 376, 26),
    C("button", 1026, 10, 126, 190, 32, "Start Transfer", "転送開始"),
    C("button", 1, 290, 126, 120, 32, "Exit", "終了", default=True),
])

# 133: settings manager window.
template(133, "Virtual Memory Switch Manager", "仮想メモリスイッチマネージャー", (560, 500), [
    C("tab", 1022, 10, 10, 540, 436),
    C("button", 1000, 10, 456, 120, 32, "Default", "工場出荷値"),
    C("button", 1, 300, 456, 120, 32, "Save", "保存", default=True),
    C("button", 2, 430, 456, 120, 32, "Cancel", "キャンセル"),
])

# 134: NV key code dialog.
template(134, "NV Image Manager", "NVイメージマネージャー", (300, 110), [
    C("label", None, 16, 24, 120, 20, "Address Code : ", "アドレスコード : "),
    C("edit", 1039, 140, 20, 60, 26, maxlen=2),
    C("button", 1, 210, 14, 80, 30, "OK", "OK", default=True),
    C("button", 2, 210, 54, 80, 30, "Cancel", "キャンセル"),
])

# 135: NV progress window.
template(135, "NV Image Manager", "NVイメージマネージャー", (400, 100), [
    C("group", 1072, 10, 6, 380, 84, "Progressing...", "処理中..."),
    C("progress", 1005, 24, 40, 352, 26),
])

# 136: settings progress window.
template(136, "Get Status", "状態取得", (400, 120), [
    C("progress", 1020, 14, 16, 372, 26),
    C("label", 1021, 14, 52, 250, 20, "0 %", "0 %"),
    C("button", 2, 290, 78, 96, 30, "Cancel", "キャンセル"),
])

# 137: advanced MSR settings.
_msr = [
    C("group", None, 10, 6, 460, 60, "Sentinal Option", "センチネルオプション"),
    C("radio", 1078, 24, 30, 120, 24, "None", "なし", group=True),
    C("radio", 1079, 150, 30, 140, 24, "Static Sentinal", "静的センチネル"),
    C("radio", 1080, 300, 30, 160, 24, "Dynamic Sentinal", "動的センチネル"),
]
for i, (track, start_id, end_id) in enumerate([(1, 1072, 1073), (2, 1074, 1075), (3, 1076, 1077)]):
    y = 80 + i * 34
    _msr += [
        C("label", None, 14, y + 3, 120, 20, f"Track{track} Start Code", f"トラック{track} 開始コード"),
        C("edit", start_id, 136, y, 96, 26),
        C("label", None, 246, y + 3, 116, 20, f"Track{track} End Code", f"トラック{track} 終了コード"),
        C("edit", end_id, 366, y, 96, 26),
    ]
_msr += [
    C("check", 1081, 14, 186, 300, 24, 'ASCII (ex: "START(1)")', 'ASCII (例: "START(1)")'),
    C("button", 1, 280, 222, 90, 30, "OK", "OK", default=True),
    C("button", 2, 380, 222, 90, 30, "Cancel", "キャンセル"),
]
template(137, "Advanced MSR Settings", "MSR 詳細設定", (480, 264), _msr)

# 138: settings page "Printer interface".
template(138, "Printer interface", "プリンターインターフェース", (520, 400), [
    C("group", None, 0, 0, 250, 180, "Serial Interface Configuration", "シリアルインターフェース設定"),
    C("label", None, 12, 28, 90, 20, "Baud Rate", "ボーレート"),
    C("combo", 1103, 110, 24, 128, 26),
    C("label", None, 12, 64, 90, 20, "Parity", "パリティ"),
    C("combo", 1104, 110, 60, 128, 26),
    C("label", None, 12, 100, 90, 20, "Stop Bits", "ストップビット"),
    C("combo", 1106, 110, 96, 128, 26),
    C("label", None, 12, 136, 90, 20, "Data Bits", "データビット"),
    C("combo", 1105, 110, 132, 128, 26),
    C("group", None, 260, 0, 250, 390, "Bluetooth Interface Configuration", "Bluetooth インターフェース設定"),
    C("check", 1091, 272, 24, 230, 24, "Enable Bluetooth Setting", "Bluetooth 設定を有効にする"),
    C("group", None, 270, 54, 230, 60, "Authentication & Encryption", "認証と暗号化"),
    C("combo", 1012, 282, 78, 206, 26),
    C("group", None, 270, 120, 230, 60, "Connection Mode", "接続モード"),
    C("combo", 1021, 282, 144, 206, 26, sorted=True),
    C("group", None, 270, 186, 230, 60, "PIN Code", "PIN コード"),
    C("edit", 1014, 282, 210, 140, 26, maxlen=16),
    # Reveals the PIN, which the edit shows masked.
    C("check", 1017, 430, 211, 66, 24, "Show", "表示"),
    C("group", None, 270, 252, 230, 60, "Printer Name", "プリンター名"),
    C("edit", 1020, 282, 276, 206, 26, maxlen=30),
    C("check", 1016, 272, 322, 230, 24, "Enable BLE Mode", "BLE モードを有効にする"),
])

# 140: settings page "Printer Setting 1".
template(140, "Printer Setting 1", "プリンター設定 1", (520, 400), [
    C("group", None, 0, 0, 250, 64, "Printing Density", "印字濃度"),
    C("combo", 1092, 12, 26, 226, 26),
    C("group", None, 260, 0, 250, 64, "Printing Speed", "印字速度"),
    C("combo", 1093, 272, 26, 226, 26),
    C("group", None, 0, 74, 510, 64, "Default Code Page", "標準コードページ"),
    C("combo", 1094, 12, 100, 486, 26),
    C("group", None, 0, 148, 250, 120, "Default Font Type", "標準フォント"),
    C("radio", 1003, 12, 172, 230, 24, "Font A ( 12 x 24 )", "フォント A ( 12 x 24 )", group=True),
    C("radio", 1004, 12, 202, 230, 24, "Font B ( 9 x 17 ) ", "フォント B ( 9 x 17 ) "),
    C("radio", 1005, 12, 232, 230, 24, "Font C ( 9 x 24 )", "フォント C ( 9 x 24 )"),
    C("group", None, 260, 148, 250, 120, "Double Byte Font Mode", "2バイトフォントモード"),
    C("radio", 1006, 272, 172, 100, 24, "Off", "オフ", group=True),
    C("radio", 1015, 380, 172, 100, 24, "On", "オン"),
    C("label", 1108, 272, 210, 226, 40, "(KOREA C-5601)", "(KOREA C-5601)", wrap=True),
])

# 141: settings page "Printer Setting 2".
template(141, "Printer Setting 2", "プリンター設定 2", (520, 400), [
    C("label", None, 0, 4, 240, 20, "Printer Service", "プリンターサービス"),
    C("combo", 1007, 250, 0, 150, 26),
    C("label", None, 0, 40, 240, 20, "tear off position", "ティアオフ位置"),
    C("edit", 1014, 250, 36, 80, 26),
    C("label", 1122, 340, 40, 170, 20, "units (0~640)", "単位 (0~640)"),
    C("label", None, 0, 76, 240, 20, "Beep For Roll Paper End", "用紙切れブザー"),
    C("combo", 1008, 250, 72, 150, 26, sorted=True),
    C("label", None, 0, 112, 240, 20, "Beep Mode For Low Battery End", "バッテリー残量低下ブザー"),
    C("combo", 1107, 250, 108, 150, 26),
    C("label", None, 0, 148, 240, 20, "Auto Power Off Time (Not Connected)", "自動電源オフ時間 (未接続時)"),
    C("edit", 1100, 250, 144, 80, 26),
    C("label", None, 340, 148, 170, 20, "min (0~90 ex> 30)", "分 (0~90 例> 30)"),
    C("label", None, 0, 184, 240, 20, "Auto Power Saving Time (Connected)", "自動省電力時間 (接続時)"),
    C("edit", 1101, 250, 180, 80, 26),
    C("label", None, 340, 184, 170, 20, "sec (0, 10~255 ex> 100)", "秒 (0, 10~255 例> 100)"),
    C("group", None, 0, 220, 510, 100, "MSR Configuration", "MSR 設定"),
    C("label", None, 12, 250, 100, 20, "MSR Trigger", "MSR トリガー"),
    C("combo", 1102, 116, 246, 280, 26),
    C("button", 1000, 406, 244, 96, 30, "Advance", "詳細"),
])

# 142: settings page "Statistics".
_stats = []
for i, (en, ja, cid, unit_en, unit_ja) in enumerate([
        ("Motor used :", "モーター使用 :", 1115, "meters", "メートル"),
        ("TPH used :", "TPH 使用 :", 1116, "meters", "メートル"),
        ("Cover opened :", "カバー開放 :", 1117, "times", "回"),
        ("Power Button :", "電源ボタン :", 1118, "times", "回"),
        ("Feed Button :", "フィードボタン :", 1119, "times", "回"),
        ("MSR Readed :", "MSR 読み取り :", 1120, "times", "回")]):
    y = 10 + i * 36
    _stats += [
        C("label", None, 10, y + 3, 150, 20, en, ja),
        C("edit", cid, 170, y, 150, 26, readonly=True),
        C("label", None, 330, y + 3, 100, 20, unit_en, unit_ja),
    ]
_stats.append(C("label", 1121, 10, 230, 500, 44,
                "* This firmware version does not support statistics.\r\n   Please update the firmware.",
                "* このファームウェアのバージョンは統計に対応していません。\r\n   ファームウェアを更新してください。",
                hidden=True, wrap=True))
template(142, "Statistics", "統計", (520, 400), _stats)


def main():
    for tid, (caption_en, caption_ja, size, controls) in sorted(TEMPLATES.items()):
        for lang, folder in (("en", os.path.join(ROOT, "resources", "dialogs")),
                             ("ja", os.path.join(ROOT, "langpack", "japanese", "dialogs"))):
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, f"{tid}.ui"), "w", encoding="utf-8") as f:
                f.write(ui_xml(tid, caption_en, caption_ja, size, controls, lang))


if __name__ == "__main__":
    main()
