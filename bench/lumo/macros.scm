; Loops and bindings written with syntax-rules macros: a while loop, a
; counting for, swap!, my-or with its hygienic temporary, and a recursive
; macro over its arguments, expanded in a loop run 200 000 times.
(define-syntax while
  (syntax-rules ()
    ((_ test body ...) (let loop () (if test (begin body ... (loop)) #f)))))
(define-syntax for
  (syntax-rules (from to)
    ((_ var from lo to hi body ...) (let loop ((var lo)) (if (< var hi) (begin body ... (loop (+ var 1))) #f)))))
(define-syntax swap!
  (syntax-rules () ((_ a b) (let ((tmp a)) (set! a b) (set! b tmp)))))
(define-syntax my-or
  (syntax-rules () ((_) #f) ((_ e) e) ((_ e r ...) (let ((temp e)) (if temp temp (my-or r ...))))))
(define-syntax sum-of
  (syntax-rules () ((_) 0) ((_ x rest ...) (+ x (sum-of rest ...)))))
(define (run n)
  (let ((total 0) (a 1) (b 2) (i 0))
    (while (< i n)
      (swap! a b)
      (for j from 0 to 3
        (set! total (+ total (sum-of a b j 1) (my-or (and (= j 2) 10) (and (= j 1) 5) 0))))
      (let ((temp 7)) (set! total (+ total (my-or #f temp))))
      (set! i (+ i 1)))
    total))
(display (run 200000)) (newline)
