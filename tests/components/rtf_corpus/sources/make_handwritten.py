#!/usr/bin/env python3
"""Writes the hand-made RTF files of the corpus and the text each shows.

They follow the forms WordPad and Word write: fonts that carry their charset
(\\fcharsetN) with \\'hh bytes in that charset's code page, double-byte
characters split over two escapes, \\uN with \\ucN fallbacks, shapes with text
boxes, footnotes, fields, symbol-font bullets and nested tables. The expected
text is the Python text encoded into them, never the reader's output.
"""
import pathlib

here = pathlib.Path(__file__).parent.parent


def hexes(text, codec):
    out = []
    for b in text.encode(codec):
        out.append(chr(b) if 0x20 <= b < 0x7F and chr(b) not in "\\{}" else "\\'%02x" % b)
    return "".join(out)


def write(name, rtf, shown):
    (here / f"{name}.rtf").write_bytes(rtf.encode("ascii"))
    (here / f"{name}.txt").write_text(shown, encoding="utf-8")


# WordPad: the ANSI code page of a Western system, each paragraph in a font of
# its script's charset.
wordpad_lines = [
    (204, "cp1251", "Привет, как дела? Съешь ещё этих мягких булок."),
    (238, "cp1250", "Zażółć gęślą jaźń, pchnąć łódź."),
    (161, "cp1253", "γεια σου, καλημέρα κόσμε."),
    (0, "cp1252", "Déjà vu, façade, naïve — 10 €."),
    (162, "cp1254", "Günaydın, şişe, ığdır."),
    (186, "cp1257", "Ąžuolas, ėglė, šviesa."),
    (177, "cp1255", "שלום עולם"),
    (178, "cp1256", "مرحبا بالعالم"),
    (222, "cp874", "สวัสดี ชาวโลก"),
    (163, "cp1258", "Xin chào, Đông Hà, ơn ư."),
    (77, "mac_roman", "Mac: ¡Olé! ç"),
    (255, "cp437", "OEM: ½ └─┘ ñ"),
]
fonts = "".join("{\\f%d\\fnil\\fcharset%d Calibri;}" % (i, cs) for i, (cs, _, _) in enumerate(wordpad_lines))
body = "".join("\\f%d %s\\par\n" % (i, hexes(t, codec)) for i, (_, codec, t) in enumerate(wordpad_lines))
write("wordpad_charsets",
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1036{\\fonttbl" + fonts + "}\n"
      "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \n\\pard\\sa200\\sl276\\slmult1" + body + "}\n",
      "\n".join(t for _, _, t in wordpad_lines) + "\n")

# A font with \cpg overriding its charset, and the document's own \ansicpg
# for a font with the default charset (1).
write("wordpad_cpg",
      "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset1 Arial;}"
      "{\\f1\\fnil\\fcharset0\\cpg1250 Arial;}}\n\\f0 " + hexes("Документ по умолчанию.", "cp1251") +
      "\\par\n\\f1 " + hexes("Strona kodowa: źdźbło.", "cp1250") + "\\par\n}\n",
      "Документ по умолчанию.\nStrona kodowa: źdźbło.\n")

# Word for East Asian systems: the default code page is double-byte, font
# names and text are bytes, a trail byte may be a literal character (0x5C is
# written as an escaped backslash), \uN carries a two-byte fallback.
ja = "日本語の文章です。ソフト表示"
ja_bytes = hexes(ja, "cp932")
assert "\\\\" in ja_bytes or "\\'5c" in ja_bytes
ko = "안녕하세요 세계"
zh_tw = "繁體中文測試"
zh_cn = "简体中文测试"
write("word_east_asian",
      "{\\rtf1\\ansi\\ansicpg932\\uc2\\deff0\\deflang1033\\deflangfe1041{\\fonttbl"
      "{\\f0\\froman\\fcharset0\\fprq2 Times New Roman;}"
      "{\\f1\\froman\\fcharset128\\fprq1 " + hexes("ＭＳ 明朝", "cp932") + ";}"
      "{\\f2\\fnil\\fcharset129\\fprq2 " + hexes("바탕", "cp949") + ";}"
      "{\\f3\\fnil\\fcharset136\\fprq2 " + hexes("新細明體", "cp950") + ";}"
      "{\\f4\\fnil\\fcharset134\\fprq2 " + hexes("宋体", "gbk") + ";}}\n"
      "\\pard\\plain\\f1\\fs21 " + ja_bytes + "\\par\n"
      "\\f1 \\u12354\\'82\\'a0\\u12356\\'82\\'a2 " + hexes("です", "cp932") + "\\par\n"
      "\\f2 " + hexes(ko, "cp949") + "\\par\n"
      "\\f3 " + hexes(zh_tw, "cp950") + "\\par\n"
      "\\f4 " + hexes(zh_cn, "gbk") + "\\par\n"
      "\\f0 Latin text.\\par\n"
      "\\loch\\af0\\hich\\af0\\dbch\\af1\\loch\\f0 Times " + hexes("と明朝の文字", "cp932") + "\\par\n}\n",
      ja + "\nあい です\n" + ko + "\n" + zh_tw + "\n" + zh_cn + "\nLatin text.\nTimes と明朝の文字\n")

write("word_gbk_default",
      "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset1 SimSun;}}\n\\f0 " +
      hexes("默认代码页的中文。", "gbk") + "\\par\n}\n",
      "默认代码页的中文。\n")

# A UTF-8 document code page (\ansicpg65001) for a font that names no
# charset, GB18030 through a font's \cpg54936 (its four-byte characters hold
# ASCII digits), and small capitals, shown as capitals.
write("word_utf8_gb18030",
      "{\\rtf1\\ansi\\ansicpg65001\\deff0{\\fonttbl{\\f0\\fnil Arial;}"
      "{\\f1\\fnil\\fcharset134\\cpg54936 SimSun;}}\n\\f0 " +
      hexes("Grüße, Ωμέγα, 日本語 😀", "utf-8") + "\\par\n{\\scaps petites capitales} fin\\par\n"
      "{\\f1 " + hexes("中文 GB18030: 𠀀 㐀 €", "gb18030") + "}\\par\n}\n",
      "Grüße, Ωμέγα, 日本語 😀\nPETITES CAPITALES fin\n中文 GB18030: 𠀀 㐀 €\n")

# Word's constructs: hidden text, capitals, a text box shape whose drawn
# fallback must not show twice, footnotes, placeholder fields, symbol-font
# bullets and check marks, nested tables.
features = r"""{\rtf1\adeflang1025\ansi\ansicpg1252\uc1\adeff0\deff0{\fonttbl{\f0\froman\fcharset0\fprq2 Times New Roman;}{\f3\fbidi\froman\fcharset2\fprq2 Symbol;}{\f10\fbidi\fnil\fcharset2\fprq2 Wingdings;}{\f37\fswiss\fcharset0 Calibri;}}
{\colortbl;\red0\green0\blue0;}
{\stylesheet{\ql \f37\fs22 Normal;}{\*\cs15 \additive \super Footnote Reference;}}
{\*\listtable{\list\listtemplateid1{\listlevel\levelnfc23{\leveltext\'01\u-3913 ?;}{\levelnumbers;}\f3 }{\listname ;}\listid1}}
{\info{\title Rapport}{\author Auteur}}
\pard\plain \f37\fs22 Introduction visible{\v  texte cach\'e9} suite.\par
{\caps petites lettres} en capitales.\par
{\shp{\*\shpinst\shpleft0\shptop0\shpright2000\shpbottom1000{\sp{\sn shapeType}{\sv 202}}{\sp{\sn fFilled}{\sv 1}}{\shptxt \pard\plain \f37 Zone de texte\par}}{\shprslt{\*\do\dobxcolumn\dobypara\dodhgt8192\dptxbx{\dptxbxtext\pard\plain \f37 Zone de texte\par}}}}
Corps du document{\cs15\super \chftn}{\footnote \pard\plain \f37\fs20 {\cs15\super \chftn} Texte de la note.}.\par
{\field{\*\fldinst MACROBUTTON NoMacro [Cliquez ici et tapez le nom]}{\fldrslt }}\par
{\field{\*\fldinst {\f37 SYMBOL 183 \\f "Symbol" \\s 11}}{\fldrslt }} champ symbole\par
{\field{\*\fldinst HYPERLINK "http://exemple.fr/"}{\fldrslt {\f37 lien}}}\par
{\listtext\pard\plain \f3\fs22 \'b7\tab}\pard\plain \f37\fs22 Puce ronde\par
{\listtext\pard\plain \f10\fs22 \'a7\tab}\pard\plain \f37\fs22 Puce carr\'e9e\par
{\listtext\pard\plain \f10\fs22 \'fc\tab}\pard\plain \f37\fs22 Coche\par
{\f37 \u-3913\'b7  Puce en Unicode}\par
{\f3 a\'b3b} grec\par
\trowd\cellx3000\cellx6000\pard\intbl Externe A\cell
\pard\intbl\itap2 Interne 1\nestcell Interne 2\nestcell{\*\nesttableprops\trowd\cellx1500\cellx3000\nestrow}{\nonesttables\par}
\pard\intbl\itap2 Interne 3\nestcell Interne 4\nestcell{\*\nesttableprops\trowd\cellx1500\cellx3000\nestrow}{\nonesttables\par}
\pard\intbl Externe B\cell\row
\pard Fin.\par
}
"""
write("word_features", features.replace("\n", "\r\n"),
      "Introduction visible suite.\nPETITES LETTRES en capitales.\nZone de texte\n"
      "Corps du document1.\n[Cliquez ici et tapez le nom]\n• champ symbole\nlien\n"
      "•\tPuce ronde\n▪\tPuce carrée\n✓\tCoche\n•  Puce en Unicode\nα≥β grec\n"
      "Externe A\tInterne 1\tInterne 2\t\nInterne 3\tInterne 4\t\nExterne B\t\nFin.\n"
      "1 Texte de la note.\n")
