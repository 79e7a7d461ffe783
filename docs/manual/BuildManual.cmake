# Turns the Markdown manual into a standalone HTML page and a man page (cmark writes the body;
# the head of each is added here).
execute_process(COMMAND ${CMARK} --to html ${SOURCE} OUTPUT_VARIABLE body RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "cmark failed on ${SOURCE}")
endif()
file(WRITE ${HTML} "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
     "<title>Quorvane manual</title>\n<style>body{max-width:52em;margin:auto;padding:1em;"
     "font-family:sans-serif;line-height:1.4}code,pre{background:#f2f2f2}"
     "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:.2em .5em}</style>\n"
     "</head>\n<body>\n${body}</body>\n</html>\n")
execute_process(COMMAND ${CMARK} --to man ${SOURCE} OUTPUT_VARIABLE roff RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "cmark failed on ${SOURCE}")
endif()
file(WRITE ${MAN} ".TH QUORVANE 1 \"\" \"Quorvane ${VERSION}\" \"User Commands\"\n${roff}")
