# Bounds the real library's error formatting to its 300-byte buffer, in the
# copy FILE: a faulty line longer than about 250 bytes overruns it.
file(READ ${FILE} text)
string(REPLACE "vsprintf(errbuffer, format, ap);" "vsnprintf(errbuffer, sizeof errbuffer, format, ap);" bounded "${text}")
if(bounded STREQUAL text)
  message(FATAL_ERROR "${FILE}: no unbounded error formatting found")
endif()
file(WRITE ${FILE} "${bounded}")
