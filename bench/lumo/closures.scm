; A million closures, each made and called once.
(define (make-adder n) (lambda (x) (+ x n)))
(define (loop i acc) (if (= i 1000000) acc (loop (+ i 1) ((make-adder i) acc))))
(display (loop 0 0)) (newline)
