; guard nested 100,000 deep, every level returning normally through its own.
; The import is Guile's way to guard; Lumo has it without.
(import (scheme base) (scheme write))
(define (nest n) (if (= n 0) 0 (guard (e (#t 'x)) (+ 1 (nest (- n 1))))))
(display (nest 100000)) (newline)
