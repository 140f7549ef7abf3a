; string->number of a 1,000,000-digit string; the sum of its value's residues
; shows it was read whole.
(define text (make-string 1000000 #\7))
(string-set! text 0 #\3)
(define n (string->number text))
(display (modulo n 1000000007)) (newline)
