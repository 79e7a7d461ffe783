# Turns the Markdown manual into a standalone HTML page and a man page (cmark writes the body;
# the head of each is added here).
execute_process(COMMAND ${CMARK} --to html ${SOURCE} OUTPUT_VARIABLE body RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "cmark failed on ${SOURCE}")
endif()
# The table of contents: every section and sub-section, each heading given an anchor.
string(REGEX MATCHALL "<h[12]>[^\n]*</h[12]>" headings "${body}")
set(toc "<nav id=\"contents\">\n<h1>CONTENTS</h1>\n<ul>\n")
foreach(heading IN LISTS headings)
  string(REGEX REPLACE "^<h([12])>(.*)</h[12]>$" "\\1" level "${heading}")
  string(REGEX REPLACE "^<h([12])>(.*)</h[12]>$" "\\2" text "${heading}")
  string(REGEX REPLACE "<[^>]*>" "" plain "${text}")
  string(TOLOWER "${plain}" anchor)
  string(REGEX REPLACE "[^a-z0-9]+" "-" anchor "${anchor}")
  string(REGEX REPLACE "^-|-$" "" anchor "${anchor}")
  string(REPLACE "${heading}" "<h${level} id=\"${anchor}\">${text}</h${level}>" body "${body}")
  if(level STREQUAL "1")
    string(APPEND toc "<li><a href=\"#${anchor}\">${text}</a></li>\n")
  else()
    string(APPEND toc "<li class=\"sub\"><a href=\"#${anchor}\">${text}</a></li>\n")
  endif()
endforeach()
string(APPEND toc "</ul>\n</nav>\n")
file(WRITE ${HTML} "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
     "<title>Quorvane manual</title>\n<style>body{max-width:52em;margin:auto;padding:1em;"
     "font-family:sans-serif;line-height:1.4}code,pre{background:#f2f2f2}"
     "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:.2em .5em}"
     "#contents ul{list-style:none;padding-left:0}#contents li.sub{padding-left:1.5em}"
     "img{max-width:100%}</style>\n"
     "</head>\n<body>\n${toc}${body}</body>\n</html>\n")
execute_process(COMMAND ${CMARK} --to man ${SOURCE} OUTPUT_VARIABLE roff RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "cmark failed on ${SOURCE}")
endif()
# A man page shows no pictures: the screenshots' paragraphs are left out of it.
string(REGEX REPLACE "\\.PP\n\\[IMAGE: [^]\n]*\\]\n" "" roff "${roff}")
string(REGEX REPLACE "\\[IMAGE: [^]\n]*\\]\n?" "" roff "${roff}")
file(WRITE ${MAN} ".TH QUORVANE 1 \"\" \"Quorvane ${VERSION}\" \"User Commands\"\n${roff}")
