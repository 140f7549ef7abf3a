# Runs the lumo tool as a script author would: a session on standard input,
# then files given on the command line.
function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: expected [${expected}], got [${actual}]")
  endif()
endfunction()

file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/lumo_session.txt
  "(define (sq x) (* x x))\n(sq 12) \"text\"\n(values 7 (if #f #f) 8)\n(car '())\n(list 1\n  2)\n(display \"shown\")\n")
execute_process(COMMAND ${LUMO} INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/lumo_session.txt
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
expect_equal("session output" "${out}" "144\n\"text\"\n7\n8\n(1 2)\nshown")
expect_equal("session errors" "${err}" "repl:4: car: not a pair: ()\n")
expect_equal("session status" "${status}" "0")

# read on standard input waits for the lines to come, as read-char does.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/lumo_reads.scm
  "(write (read)) (write (read)) (write (read)) (write (read)) (write (read-char)) (write (read))\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/lumo_reads.txt "1\n\n2 ; two\n(a\n b) \"x\"\n")
execute_process(COMMAND ${LUMO} ${CMAKE_CURRENT_BINARY_DIR}/lumo_reads.scm INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/lumo_reads.txt
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
expect_equal("reads from standard input" "${out}${err}" "12(a b)\"x\"#\\newline#<eof>")

execute_process(COMMAND ${LUMO} ${DIR}/hello.lsc OUTPUT_VARIABLE out RESULT_VARIABLE status)
expect_equal("file output" "${out}" "hello, tortoise\n")
expect_equal("file status" "${status}" "0")

execute_process(COMMAND ${LUMO} ${DIR}/broken.lsc ${DIR}/hello.lsc
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
expect_equal("failing file status" "${status}" "1")
expect_equal("failing file output" "${out}" "")
expect_equal("failing file error" "${err}" "${DIR}/broken.lsc:3: car: not a pair: ()\n")

# An error below calls shows them under its line, innermost first.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/lumo_chain.scm
  "(define (inner x) (car x))\n(define (outer x)\n  (+ 1 (inner x)))\n(display (outer 5))\n")
execute_process(COMMAND ${LUMO} lumo_chain.scm WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
expect_equal("error with its calls" "${err}"
  "lumo_chain.scm:1: car: not a pair: 5\n  lumo_chain.scm:1: in inner\n  lumo_chain.scm:3: in outer\n  lumo_chain.scm:4: at the top level\n")
expect_equal("error with its calls, status" "${status}" "1")
