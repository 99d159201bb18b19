#!/usr/bin/env python3
"""Writes the flat OpenDocument sources of the word-processor corpus.

Each document holds one language's text with the constructs RTF writers
encode in their own ways: tables (nested too), footnotes, hidden text,
capitals, bullets (one list in the Symbol font), a text frame.
"""
import pathlib
from xml.sax.saxutils import escape

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="Symbol" svg:font-family="Symbol" style:font-charset="x-symbol"/>
</office:font-face-decls>
<office:automatic-styles>
 <style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
 <style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
 <style:style style:name="H" style:family="text"><style:text-properties text:display="none"/></style:style>
 <style:style style:name="C" style:family="text"><style:text-properties fo:text-transform="uppercase"/></style:style>
 <text:list-style style:name="L1"><text:list-level-style-bullet text:level="1" text:bullet-char="•"><style:list-level-properties text:space-before="0.25in" text:min-label-width="0.25in"/></text:list-level-style-bullet></text:list-style>
 <text:list-style style:name="L2"><text:list-level-style-bullet text:level="1" text:bullet-char="\uf0b7"><style:list-level-properties text:space-before="0.25in" text:min-label-width="0.25in"/><style:text-properties style:font-name="Symbol"/></text:list-level-style-bullet></text:list-style>
</office:automatic-styles>
<office:body><office:text>
"""
TAIL = "</office:text></office:body></office:document>\n"


def p(*parts):
    return "<text:p>" + "".join(parts) + "</text:p>\n"


def t(s):
    return escape(s)


def span(style, s):
    return f'<text:span text:style-name="{style}">{escape(s)}</text:span>'


def note(n, s):
    return (f'<text:note text:id="ftn{n}" text:note-class="footnote"><text:note-citation>{n}'
            f'</text:note-citation><text:note-body><text:p>{escape(s)}</text:p></text:note-body></text:note>')


def cell(content):
    return f'<table:table-cell office:value-type="string">{content}</table:table-cell>'


def table(name, rows):
    cols = len(rows[0])
    out = [f'<table:table table:name="{name}"><table:table-column table:number-columns-repeated="{cols}"/>']
    for row in rows:
        out.append("<table:table-row>")
        for c in row:
            out.append(cell(c if c.startswith("<") else p(t(c))))
        out.append("</table:table-row>")
    out.append("</table:table>\n")
    return "".join(out)


def bullets(style, items):
    return (f'<text:list text:style-name="{style}">' +
            "".join(f"<text:list-item>{p(t(i))}</text:list-item>" for i in items) + "</text:list>\n")


def frame(s):
    return ('<draw:frame draw:name="Cadre" text:anchor-type="paragraph" svg:width="2in" svg:height="0.6in">'
            f'<draw:text-box>{p(t(s))}</draw:text-box></draw:frame>')


DOCS = {
    "ru_table": [
        p(span("B", "Привет"), t(", мир! Это тестовый документ.")),
        p(t("Съешь же ещё этих мягких французских булок, да выпей чаю."), note(1, "Примечание о булках.")),
        table("Города", [["Город", "Население"], ["Москва", "13 миллионов"], ["Казань", "1,3 миллиона"]]),
        p(t("Конец текста."), span("H", " Скрытый текст."), t(" Последняя строка.")),
    ],
    "pl_lists": [
        p(t("Zażółć gęślą jaźń.")),
        p(span("I", "Pchnąć"), t(" w tę łódź jeża lub ośm skrzyń fig.")),
        bullets("L1", ["Pierwszy punkt", "Drugi punkt"]),
        bullets("L2", ["Punkt w czcionce Symbol", "Jeszcze jeden"]),
        p(t("Widoczne."), span("H", " Tekst ukryty."), t(" Znowu widoczne, "), span("C", "wielkie litery"), t(".")),
    ],
    "el_nested": [
        p(t("Γεια σου κόσμε."), note(1, "Υποσημείωση εδώ.")),
        p(t("Ξεσκεπάζω την ψυχοφθόρα βδελυγμία.")),
        table("Εξωτερικός", [["Εξωτερικό 1",
                               table("Εσωτερικός", [["Εσωτερικό 1", "Εσωτερικό 2"], ["Εσωτερικό 3", "Εσωτερικό 4"]])],
                              ["Εξωτερικό 2", "Τέλος"]]),
        p(t("Τελευταία παράγραφος.")),
    ],
    "ja_text": [
        p(t("こんにちは 世界。")),
        p(t("いろはにほへと ちりぬるを"), note(1, "脚注の テキスト。")),
        table("表", [["名前", "値"], ["東京", "一"]]),
        bullets("L1", ["第一 項目", "第二 項目"]),
    ],
    "zh_text": [
        p(t("你好， 世界。")),
        p(t("我能吞下玻璃 而不伤身体。")),
        table("表格", [["城市", "人口"], ["北京", "两千万"]]),
        p(t("隐藏之前"), span("H", " 隐藏的文字"), t(" 隐藏之后")),
    ],
    "fr_frame": [
        p(frame("Texte du cadre flottant"), t("Le paragraphe porte un cadre.")),
        p(t("Élève, garçon, cœur, où, naïve."), note(1, "Première note."), t(" Suite"), note(2, "Seconde note.")),
        table("Tableau", [["Interne 1", "Interne 2"]]),
        p(span("C", "capitales demandées"), t(" et fin.")),
    ],
}

here = pathlib.Path(__file__).parent
for name, body in DOCS.items():
    (here / f"{name}.fodt").write_text(HEAD + "".join(body) + TAIL, encoding="utf-8")
