; The factorial of 1000, computed 100 times; its number of digits and the
; sum of its digits.
(define (fact n) (let loop ((i 2) (acc 1)) (if (> i n) acc (loop (+ i 1) (* acc i)))))
(define (digit-sum n) (let loop ((n n) (s 0)) (if (= n 0) s (loop (quotient n 10) (+ s (remainder n 10))))))
(define (repeat k) (if (= k 1) (fact 1000) (begin (fact 1000) (repeat (- k 1)))))
(define f (repeat 100))
(display (string-length (number->string f))) (display " ") (display (digit-sum f)) (newline)
